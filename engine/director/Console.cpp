// Console: the command table and its handlers.
//
// Index: construction and table; execution; debug messages; output helpers; simple
// commands; director and projection; resolution and scene graph; touch simulation; upload.

#include "director/Console.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>

#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/FileUtils.h"
#include "core/util/Base64.h"
#include "core/util/Configuration.h"
#include "core/util/Utils.h"
#include "renderer/TextureCache.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace ge2d {

namespace {

const char kDirectorHelp[] =
    "available director directives:\n"
    "\tpause, pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption\n"
    "\tend, exit this app.\n"
    "\tresume, resume all scheduled timers\n"
    "\tstop, Stops the animation. Nothing will be drawn.\n"
    "\tstart, Restart the animation again, Call this function only if [director stop] was called earlier\n";

const char kTouchHelp[] =
    "available touch directives:\n"
    "\ttap x y: simulate touch tap at (x,y)\n"
    "\tswipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).\n";

// A format for sendFormatted, shared by the fileutils and texture commands; its one %s takes the
// rejected argument.
const char kUnsupportedFlush[] = "Unsupported argument: '%s'. Supported arguments: 'flush' or nothing";

// Stream extraction skips runs of white space, so "tap  10 20" still gives three words and an
// empty text gives none. commandTouch relies on this when it tells the directives apart by word
// count.
std::vector<std::string> splitAtBlanks(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A whole word that reads as a float with nothing left over.
bool isNumber(const std::string& word) {
    // Needed because strtof leaves end at the terminating zero of an empty text, which would then
    // pass the test below. For "12px" end stops at the p and the word is refused; "1e3" is
    // consumed whole and accepted.
    if (word.empty()) return false;
    char* end = nullptr;
    std::strtof(word.c_str(), &end);
    return end && *end == '\0';
}

// Checks the words from the given index on. With nothing left to check it answers true, so
// commandTouch tests the number of words first.
bool allNumbers(const std::vector<std::string>& words, size_t from) {
    for (size_t i = from; i < words.size(); ++i)
        if (!isNumber(words[i])) return false;
    return true;
}

// Meant for words that isNumber has already accepted; it reports no errors of its own.
float wordValue(const std::string& word) {
    return static_cast<float>(engineAtof(word.c_str()));
}

const char* onOff(bool value) {
    return value ? "on" : "off";
}

// Reads one byte, retrying when interrupted; false at the end of the connection or on error.
bool readByte(int fd, char* byte) {
    for (;;) {
        // One byte per call keeps the reader from taking more than it needs: whatever follows an
        // upload's name or its closing newline stays in the descriptor for the next read.
        ssize_t n = ::read(fd, byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

}  // namespace

// --- construction and table --------------------------------------------------------------

Console::Console() {
    // An fd_set has no defined contents until it is zeroed, so this has to come before the first
    // addClient.
    FD_ZERO(&_readSet);
    buildCommandTable();
}

Console::~Console() {
    if (_running) {
        // The flag is raised before the join, because join blocks until the thread's function has
        // returned. A console that is not running has nothing to wait for.
        _endThread = true;
        if (_thread.joinable()) _thread.join();
    }
}

void Console::addCommand(const std::string& name, const std::string& help, const Callback& callback) {
    // Adding a name that is already present replaces its help and callback, so a built-in command
    // can be overridden. The name is kept in the entry as well as in the key, since commandHelp
    // prints from the entry.
    _commands[name] = Command{name, help, callback};
}

void Console::buildCommandTable() {
    using namespace std::placeholders;
    // Turns a member handler into a table callback. The callback holds a plain pointer to this
    // console, so it must not be called once the console is gone.
    auto bind = [this](void (Console::*handler)(int, const std::string&)) {
        return Callback(std::bind(handler, this, _1, _2));
    };
    addCommand("allocator", "Display allocator diagnostics for all allocators",
               bind(&Console::commandAllocator));
    addCommand("config", "Print the Configuration object", bind(&Console::commandConfig));
    addCommand("debugmsg", "Whether or not to forward the debug messages on the console. Args: [on | off]",
               bind(&Console::commandDebugMsg));
    addCommand("exit", "Close connection to the console", bind(&Console::commandExit));
    addCommand("fileutils", "Flush or print the FileUtils info. Args: [flush | ] ",
               bind(&Console::commandFileUtils));
    addCommand("fps", "Turn on / off the FPS. Args: [on | off] ", bind(&Console::commandFps));
    addCommand("help", "Print this message", bind(&Console::commandHelp));
    addCommand("projection", "Change or print the current projection. Args: [2d | 3d]",
               bind(&Console::commandProjection));
    addCommand("resolution",
               "Change or print the window resolution. Args: [width height resolution_policy | ]",
               bind(&Console::commandResolution));
    addCommand("scenegraph", "Print the scene graph", bind(&Console::commandSceneGraph));
    addCommand("texture", "Flush or print the TextureCache info. Args: [flush | ] ",
               bind(&Console::commandTexture));
    addCommand("director", "director commands, type -h or [director help] to list supported directives",
               bind(&Console::commandDirector));
    addCommand("touch",
               "simulate touch event via console, type -h or [touch help] to list supported directives",
               bind(&Console::commandTouch));
    // This handler ignores the argument text: commandUpload reads the file name and the data from
    // the descriptor itself, so both must still be unread when the command is executed.
    addCommand("upload", "upload file. Args: [filename base64_encoded_data]",
               [this](int fd, const std::string&) { commandUpload(fd); });
    addCommand("version", "print version string ", bind(&Console::commandVersion));
}

// --- execution -------------------------------------------------------------------------------

bool Console::executeCommand(int fd, const std::string& name, const std::string& args) {
    // The name must match exactly. False means only that no such command exists; a handler that
    // rejects its arguments replies on the descriptor, and the result here is still true.
    auto it = _commands.find(name);
    if (it == _commands.end()) return false;
    it->second.callback(fd, args);
    return true;
}

void Console::addClient(int fd) {
    if (fd < 0) return;
    _fds.push_back(fd);
    // FD_SET on a number of FD_SETSIZE or more would write outside the set. Such a descriptor is
    // still listed in _fds but never enters _readSet.
    if (fd < FD_SETSIZE) FD_SET(fd, &_readSet);
}

void Console::post(const std::function<void()>& work) {
    // The work may run after the calling handler has returned, so it must capture what it needs by
    // value. The handlers here pass the descriptor and the parsed arguments that way.
    Director::getInstance()->getScheduler()->performFunctionInEngineThread(work);
}

// --- debug messages -------------------------------------------------------------------------

void Console::log(const char* text) {
    // Tested before the lock is taken, so that logging costs little while forwarding is off, and a
    // null text is dropped because a string cannot be built from it.
    if (!_sendDebugStrings || !text) return;
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    _debugStrings.emplace_back(text);
}

std::vector<std::string> Console::takeDebugMessages() {
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    std::vector<std::string> taken;
    // Swapping with an empty vector hands over the whole batch and leaves the queue empty in one
    // short step under the lock; no message is copied, and none is delivered twice.
    taken.swap(_debugStrings);
    return taken;
}

// --- output helpers -------------------------------------------------------------------------

bool Console::sendBytes(int fd, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        // MSG_NOSIGNAL turns a connection closed by the other side into an error result; otherwise
        // the SIGPIPE signal would by default end the process.
        ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
        // send works only on sockets, so a pipe or a plain file falls back to write. The
        // interruption test comes after this line and therefore covers both calls.
        if (n < 0 && errno == ENOTSOCK) n = ::write(fd, p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// Formats into a temporary heap buffer and sends the text without its terminating zero. Longer
// output is cut to kSendBufferSize - 1 characters. Text from outside belongs in an argument and
// not in the format, where a percent sign would be interpreted.
void Console::sendFormatted(int fd, const char* format, ...) {
    std::unique_ptr<char[]> buf(new (std::nothrow) char[kSendBufferSize]);
    if (!buf) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf.get(), kSendBufferSize, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length the full text would have had, not what it stored. Using that
    // number unchecked after a cut would read past the end of the buffer.
    size_t len = static_cast<size_t>(n) < kSendBufferSize - 1 ? static_cast<size_t>(n) : kSendBufferSize - 1;
    sendBytes(fd, buf.get(), len);
}

void Console::sendPrompt(int fd) {
    sendBytes(fd, "> ", 2);
}

// --- simple commands ------------------------------------------------------------------------

void Console::commandAllocator(int fd, const std::string&) {
    sendFormatted(
        fd,
        "allocator diagnostics not available. GE_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in geConfig");
}

void Console::commandConfig(int fd, const std::string&) {
    // The report is written only when the posted work runs, so the prompt is sent from the same
    // work; sent from the handler, it could appear ahead of the text. The other posted reports
    // follow the same pattern.
    post([fd] {
        sendFormatted(fd, "%s", Configuration::getInstance()->getInfo().c_str());
        sendPrompt(fd);
    });
}

void Console::commandDebugMsg(int fd, const std::string& args) {
    // Only these two exact words change the setting. Anything else, including no argument, prints
    // the current state.
    if (args == "on" || args == "off") {
        _sendDebugStrings = (args == "on");
    } else {
        sendFormatted(fd, "Debug message is: %s\n", onOff(_sendDebugStrings));
    }
}

void Console::commandExit(int fd, const std::string&) {
    // The descriptor leaves the set and the list before it is closed, because the system may give
    // the same number to the next file or connection opened. The range test matches the one in
    // addClient.
    if (fd >= 0 && fd < FD_SETSIZE) FD_CLR(fd, &_readSet);
    for (auto it = _fds.begin(); it != _fds.end(); ++it) {
        if (*it == fd) {
            _fds.erase(it);
            break;
        }
    }
    ::close(fd);
}

void Console::commandFileUtils(int fd, const std::string& args) {
    if (args == "flush") {
        FileUtils::getInstance()->purgeCachedEntries();
    } else if (args.empty()) {
        // The listing is posted, with its prompt, while the flush above takes effect before the
        // handler returns.
        post([fd] {
            printFileUtils(fd);
            sendPrompt(fd);
        });
    } else {
        sendFormatted(fd, kUnsupportedFlush, args.c_str());
    }
}

void Console::printFileUtils(int fd) {
    FileUtils* fu = FileUtils::getInstance();
    sendFormatted(fd, "\nSearch Paths:\n");
    for (const auto& path : fu->getSearchPaths()) sendFormatted(fd, "%s\n", path.c_str());
    sendFormatted(fd, "\nResolution Order:\n");
    for (const auto& order : fu->getSearchResolutionsOrder()) sendFormatted(fd, "%s\n", order.c_str());
    sendFormatted(fd, "\nWritable Path:\n");
    sendFormatted(fd, "%s\n", fu->getWritablePath().c_str());
    // The cache's entries are private to the file utilities; only its heading is listed.
    sendFormatted(fd, "\nFull Path Cache:\n");
}

void Console::commandFps(int fd, const std::string& args) {
    if (args == "on" || args == "off") {
        const bool on = (args == "on");
        // The switch is posted but the query below reads the director at once, so a query sent
        // straight after "fps on" can still answer "off" until the work has run.
        post([on] { Director::getInstance()->setDisplayStats(on); });
    } else {
        sendFormatted(fd, "FPS is: %s\n", onOff(Director::getInstance()->isDisplayStats()));
    }
}

void Console::commandHelp(int fd, const std::string&) {
    static const char kHeading[] = "\nAvailable commands:\n";
    sendBytes(fd, kHeading, sizeof(kHeading));  // with its terminating zero, as clients expect
    for (const auto& entry : _commands) {
        const Command& cmd = entry.second;
        sendFormatted(fd, "\t%s", cmd.name.c_str());
        // Lines the help texts up for tab stops of eight columns. A name of 4 letters gets 3 tabs
        // and one of 9 letters gets 2, so both texts start at column 32, counting the leading tab.
        // With 24 letters or more the count is zero or negative and no tab is sent.
        const int tabs = 3 - static_cast<int>(cmd.name.length() / 8);
        for (int i = 0; i < tabs; ++i) sendBytes(fd, "\t", 1);
        sendFormatted(fd, "%s\n", cmd.help.c_str());
    }
}

void Console::commandTexture(int fd, const std::string& args) {
    if (args == "flush") {
        post([] {
            // The cache is fetched when the work runs, not when the command arrives, and having
            // none by then is accepted: the flush does nothing, and the report below is empty but
            // still followed by the prompt.
            if (TextureCache* cache = Director::getInstance()->getTextureCache()) cache->removeAllTextures();
        });
    } else if (args.empty()) {
        post([fd] {
            TextureCache* cache = Director::getInstance()->getTextureCache();
            sendFormatted(fd, "%s", cache ? cache->getCachedTextureInfo().c_str() : "");
            sendPrompt(fd);
        });
    } else {
        sendFormatted(fd, kUnsupportedFlush, args.c_str());
    }
}

void Console::commandVersion(int fd, const std::string&) {
    sendFormatted(fd, "%s\n", engineVersion());
}

// --- director and projection ----------------------------------------------------------------

void Console::commandDirector(int fd, const std::string& args) {
    Director* director = Director::getInstance();
    if (args == "help" || args == "-h") {
        // The size less one leaves out the terminating zero, unlike the heading in commandHelp.
        sendBytes(fd, kDirectorHelp, sizeof(kDirectorHelp) - 1);
    } else if (args == "pause") {
        post([] { Director::getInstance()->pause(); });
    } else if (args == "resume") {
        director->resume();
    } else if (args == "stop") {
        post([] { Director::getInstance()->stopAnimation(); });
    } else if (args == "start") {
        director->startAnimation();
    } else if (args == "end") {
        director->end();
    }
}

void Console::commandProjection(int fd, const std::string& args) {
    if (args == "2d" || args == "3d") {
        const auto kind = args == "2d" ? Director::Projection::_2D : Director::Projection::_3D;
        post([kind] { Director::getInstance()->setProjection(kind); });
    } else if (args.empty()) {
        // Stays in place if the director reports a value outside the three cases below.
        const char* name = "unknown";
        switch (Director::getInstance()->getProjection()) {
            case Director::Projection::_2D:
                name = "2d";
                break;
            case Director::Projection::_3D:
                name = "3d";
                break;
            case Director::Projection::CUSTOM:
                name = "custom";
                break;
        }
        sendFormatted(fd, "Current projection: %s\n", name);
    } else {
        sendFormatted(fd, "Unsupported argument: '%s'. Supported arguments: '2d' or '3d'\n", args.c_str());
    }
}

// --- resolution and scene graph -------------------------------------------------------------

void Console::commandResolution(int fd, const std::string& args) {
    if (!args.empty()) {
        // Fields that cannot be read end up as 0: "960 640 2" gives all three values, while "960
        // 640" leaves the policy at 0. The numbers are passed on without a range check here.
        int width = 0, height = 0, policy = 0;
        std::istringstream in(args);
        in >> width >> height >> policy;
        post([width, height, policy] {
            if (GLView* view = Director::getInstance()->getGLView())
                view->setDesignResolutionSize(static_cast<float>(width), static_cast<float>(height),
                                              static_cast<ResolutionPolicy>(policy));
        });
        return;
    }
    Director* director = Director::getInstance();
    GLView* view = director->getGLView();
    const Size points = director->getWinSize();
    const Size pixels = director->getWinSizeInPixels();
    // Without a view the report is still printed, using default-constructed sizes and policy 0.
    const Size design = view ? view->getDesignResolutionSize() : Size();
    const int policy = view ? static_cast<int>(view->getResolutionPolicy()) : 0;
    const Rect visible = view ? view->getVisibleRect() : Rect();
    sendFormatted(fd,
                  "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design resolution)\n"
                  "Resolution Policy: %d\nVisible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
                  static_cast<int>(points.width), static_cast<int>(points.height),
                  static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                  static_cast<int>(design.width), static_cast<int>(design.height), policy,
                  static_cast<int>(visible.origin.x), static_cast<int>(visible.origin.y),
                  static_cast<int>(visible.size.width), static_cast<int>(visible.size.height));
}

void Console::commandSceneGraph(int fd, const std::string&) {
    post([fd] {
        sendFormatted(fd, "\n");
        // With no running scene the walk returns 0, and the total line and the prompt are still
        // sent.
        int total = printSceneGraph(fd, Director::getInstance()->getRunningScene(), 0);
        sendFormatted(fd, "Total Nodes: %d\n", total);
        sendPrompt(fd);
    });
}

// Prints a node before its children, one dash per level, and returns the number of nodes in the
// subtree. A scene with two children, one of which has a child of its own, gives 1 + 2 + 1 = 4.
// The recursion goes as deep as the tree.
int Console::printSceneGraph(int fd, Node* node, int level) {
    if (!node) return 0;
    for (int i = 0; i < level; ++i) sendBytes(fd, "-", 1);
    sendFormatted(fd, " %s\n", node->getDescription().c_str());
    int total = 1;
    for (Node* child : node->getChildren()) total += printSceneGraph(fd, child, level + 1);
    return total;
}

// --- touch simulation -----------------------------------------------------------------------

void Console::commandTouch(int fd, const std::string& args) {
    if (args == "help" || args == "-h") {
        sendBytes(fd, kTouchHelp, sizeof(kTouchHelp) - 1);
        return;
    }
    const std::vector<std::string> words = splitAtBlanks(args);
    // The word count is tested first, so indexing the words is valid and each coordinate is
    // checked before it is converted. "tap 10 20" has three words and "swipe 0 0 100 0" has five;
    // an extra or missing word falls through to the error reply.
    if (words.size() == 3 && words[0] == "tap" && allNumbers(words, 1)) {
        simulateTap(wordValue(words[1]), wordValue(words[2]));
    } else if (words.size() == 5 && words[0] == "swipe" && allNumbers(words, 1)) {
        simulateSwipe(wordValue(words[1]), wordValue(words[2]), wordValue(words[3]), wordValue(words[4]));
    } else {
        sendFormatted(fd, "touch: invalid arguments.\n");
    }
}

// Sets the id that ties the phases of one gesture together. Both simulate methods call it once,
// before their Begin, and then pass the same value to every phase they post.
void Console::newTouchId() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    _touchId = std::rand();
}

namespace {

enum class Phase { Begin, Move, End };

// Posts one touch phase of a simulated finger; the work carries its own copies.
void postTouch(Phase phase, intptr_t id, float x, float y) {
    Director::getInstance()->getScheduler()->performFunctionInEngineThread([phase, id, x, y] {
        // Looked up when the touch is delivered, since the view may have gone since it was posted;
        // the touch is then dropped.
        GLView* view = Director::getInstance()->getGLView();
        if (!view) return;
        const intptr_t ids[1] = {id};
        const float xs[1] = {x};
        const float ys[1] = {y};
        if (phase == Phase::Begin) view->handleTouchesBegin(1, ids, xs, ys);
        if (phase == Phase::Move) view->handleTouchesMove(1, ids, xs, ys);
        if (phase == Phase::End) view->handleTouchesEnd(1, ids, xs, ys);
    });
}

// One step towards the target along an axis: +step, -step or nothing.
float towards(float from, float to, float step) {
    return from < to ? step : (from > to ? -step : 0.0f);
}

}  // namespace

void Console::simulateTap(float x, float y) {
    newTouchId();
    postTouch(Phase::Begin, _touchId, x, y);
    // Begin and End are posted in this order with no Move between them, at the same point.
    postTouch(Phase::End, _touchId, x, y);
}

void Console::simulateSwipe(float x1, float y1, float x2, float y2) {
    newTouchId();
    postTouch(Phase::Begin, _touchId, x1, y1);
    float dx = std::abs(x1 - x2);
    float dy = std::abs(y1 - y2);
    float cx = x1, cy = y1;
    // The axis with the longer distance leads and advances one unit per Move, so the number of
    // moves follows that distance. From (0,0) to (3,0) the moves go to x = 1 and x = 2, and End
    // brings the finger to 3. A swipe no longer than one unit on either axis posts no Move at all.
    if (dx > dy) {
        for (; dx > 1; dx -= 1) {
            cx += towards(x1, x2, 1.0f);
            cy += towards(y1, y2, dy / dx);
            postTouch(Phase::Move, _touchId, cx, cy);
        }
    } else {
        for (; dy > 1; dy -= 1) {
            cx += towards(x1, x2, dx / dy);
            cy += towards(y1, y2, 1.0f);
            postTouch(Phase::Move, _touchId, cx, cy);
        }
    }
    // Uses the target itself instead of the accumulated position, so the gesture finishes exactly
    // where it was asked to.
    postTouch(Phase::End, _touchId, x2, y2);
}

// --- upload -----------------------------------------------------------------------------------

bool Console::isSafeUploadName(const std::string& name) {
    static const std::string kRefused = ":/\\?%*<>\"|\r\n\t";
    if (name.empty() || name[0] == '.') return false;
    if (name.find("..") != std::string::npos) return false;
    // The unsigned type matters: where char is signed, bytes from 0x80 up would be negative and
    // count as control characters, which would refuse every UTF-8 name with accents.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || kRefused.find(static_cast<char>(c)) != std::string::npos) return false;
    }
    return true;
}

// Decodes base64 as it arrives, four characters at a time, so the file never has to fit in memory.
// "TWFu" becomes the three bytes "Man". False means that writing to the file failed.
bool Console::receiveUpload(int fd, std::FILE* file) {
    for (;;) {
        unsigned char group[4] = {'=', '=', '=', '='};
        int got = 0;
        char c = 0;
        while (got < 4 && readByte(fd, &c) && c != '\n') group[got++] = static_cast<unsigned char>(c);
        // A newline or the end of the input leaves the group short and ends the upload; characters
        // of an incomplete group are not written.
        if (got < 4) return true;
        unsigned char* decoded = nullptr;
        const uint32_t len = base64Decode(group, 4, &decoded);
        // A group that decodes to nothing is not an error. The result is worked out before the
        // buffer is released, so the buffer is freed on the failure path too.
        const bool ok = len == 0 || std::fwrite(decoded, 1, len, file) == len;
        std::free(decoded);
        if (!ok) return false;
    }
}

// Reads the name up to the first blank, checks it, then streams the data into the file. Success
// sends no reply; a refused name or a failed write sends a short message.
void Console::commandUpload(int fd) {
    std::string name;
    char c = 0;
    while (name.size() < kMaxUploadNameLength && readByte(fd, &c) && c != ' ') name.push_back(c);
    if (!isSafeUploadName(name)) {
        static const char kInvalid[] = "upload: invalid file name!\n";
        sendBytes(fd, kInvalid, sizeof(kInvalid));
        return;
    }
    // The writable folder of the file layer as it is now, not as the first upload found it.
    FileUtils* fu = FileUtils::getInstance();
    const std::string target = fu->getSuitableFOpen(fu->getWritablePath() + name);
    // Written to a unique temporary beside the target and put in place whole: a broken upload
    // leaves no half file, and a link, a pipe or a device at the name is refused.
    static const char kCannotCreate[] = "can't create file!\n";
    files::OutputFile out;
    std::string why;
    bool ok = out.open(target, 0644, &why);
    if (ok && !receiveUpload(fd, out.stream())) {
        ok = false;
        // A failed write may leave errno at 0, which would read as success in the log, so a
        // general input/output error stands in for it.
        why = std::strerror(errno != 0 ? errno : EIO);
    }
    // commit is reached only when opening and every write succeeded. The detailed reason goes to
    // the log, while the client gets a fixed text.
    if (!ok || !out.commit(&why)) {
        logMessage("CONSOLE: cannot write uploaded file \"%s\" (%s)", name.c_str(), why.c_str());
        sendBytes(fd, kCannotCreate, sizeof(kCannotCreate));
    }
}

}  // namespace ge2d
