// The debug console: its command table and what each handler answers on the connection,
// the work it posts to the engine thread, touch simulation and the upload name filter.
// There is no transport: the tests hand the handlers one end of a socket pair.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DirectorTestSupport.h"
#include "core/base/Scheduler.h"
#include "director/Console.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/Touch.h"
#include "core/files/FileUtils.h"
#include "core/util/Utils.h"
#include "support/ForeignEntries.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace ge2d::test {
namespace {

// A connected socket pair: the console writes to `fd`, the test reads from `peer`.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        fd = fds[0];
        peer = fds[1];
        // Fetched anew for each test, because the console goes away with the director in TearDown.
        console = Director::getInstance()->getConsole();
        ASSERT_NE(console, nullptr);
    }
    // Purges the director (and its console) the way the main loop does.
    void TearDown() override {
        // A test whose command has closed the descriptor sets it to -1. Closing the number again
        // could hit an unrelated file that has since been given it.
        if (fd >= 0) ::close(fd);
        ::close(peer);
        // The pool is emptied before the director is shut down, so that pending objects are
        // released while it still exists, and once more afterwards for whatever the shutdown left
        // there.
        PoolManager::getInstance()->getCurrentPool()->clear();
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
        PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Everything the console has sent so far.
    std::string received() {
        std::string out;
        char buf[4096];
        for (;;) {
            // MSG_DONTWAIT makes this return what has already arrived and never wait. That is
            // enough because the handlers write on this same thread before the command returns. A
            // closed connection gives 0 and an empty one -1, and both end the loop.
            ssize_t n = ::recv(peer, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            // Appended by length, since some answers contain a zero byte.
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // Returns only what the handler answered directly. Output of work posted to the engine thread
    // appears after tick() and has to be fetched with received().
    std::string run(const std::string& name, const std::string& args = "") {
        EXPECT_TRUE(console->executeCommand(fd, name, args)) << name;
        return received();
    }
    // Runs what the handlers posted to the engine thread.
    static void tick() { Director::getInstance()->getScheduler()->update(0); }

    Console* console = nullptr;
    // -1 means that there is nothing left for TearDown to close.
    int fd = -1;
    int peer = -1;
};

TEST_F(ConsoleTest, HelpListsCommandsInNameOrderWithAlignedTabs) {
    const std::string out = run("help");
    // The heading is sent with its terminating zero: 1 + 19 + 1 characters and the zero make 22.
    // The explicit length keeps that zero in the string.
    const std::string heading("\nAvailable commands:\n\0", 22);
    ASSERT_EQ(out.substr(0, 22), heading);
    std::vector<std::string> names;
    std::istringstream lines(out.substr(22));
    for (std::string line; std::getline(lines, line);) {
        ASSERT_EQ(line[0], '\t');
        const size_t nameEnd = line.find('\t', 1);
        const std::string name = line.substr(1, nameEnd - 1);
        // The first tab puts the name at column 8. With tab stops every 8 columns, "fps" ends at
        // 11 and needs three tabs to reach column 32, while "resolution" ends at 18 and needs two.
        const size_t tabs = line.find_first_not_of('\t', nameEnd) - nameEnd;
        EXPECT_EQ(tabs, name.size() >= 8 ? 2u : 3u) << name;
        EXPECT_EQ(line.substr(nameEnd + tabs), console->getCommands().at(name).help);
        names.push_back(name);
    }
    // A new command has to be added here as well, at its place in name order.
    const std::vector<std::string> expected = {
        "allocator",  "config",     "debugmsg",   "director", "exit",  "fileutils", "fps",    "help",
        "projection", "resolution", "scenegraph", "texture",  "touch", "upload",    "version"};
    EXPECT_EQ(names, expected);
}

TEST_F(ConsoleTest, FixedAnswers) {
    struct Case {
        const char* command;
        const char* args;
        std::string answer;
    };
    // The state answers (3d, off, off) are those of a new director and console, which each test
    // gets because the one before purged its own. "tap 1 2x" is refused because an argument must
    // be a number to its last character. An unknown debugmsg argument is answered with the current
    // state, an unknown director one with nothing.
    const Case cases[] = {
        {"version", "", std::string(engineVersion()) + "\n"},
        {"allocator", "",
         "allocator diagnostics not available. GE_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in geConfig"},
        {"projection", "", "Current projection: 3d\n"},
        {"projection", "4d", "Unsupported argument: '4d'. Supported arguments: '2d' or '3d'\n"},
        {"fps", "", "FPS is: off\n"},
        {"debugmsg", "maybe", "Debug message is: off\n"},
        {"fileutils", "x", "Unsupported argument: 'x'. Supported arguments: 'flush' or nothing"},
        {"texture", "x", "Unsupported argument: 'x'. Supported arguments: 'flush' or nothing"},
        {"touch", "tap 1", "touch: invalid arguments.\n"},
        {"touch", "tap 1 2x", "touch: invalid arguments.\n"},
        {"touch", "swipe 1 2 3", "touch: invalid arguments.\n"},
        {"touch", "drag 1 2", "touch: invalid arguments.\n"},
        {"director", "dance", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.command, c.args), c.answer) << c.command << " " << c.args;
    // An unknown name is reported by the return value, so this call bypasses run(), which expects
    // success.
    EXPECT_FALSE(console->executeCommand(fd, "nosuchcommand", ""));
}

TEST_F(ConsoleTest, DirectiveHelpTexts) {
    // Only the length of this text is pinned, so any rewording that changes it has to change the
    // number too.
    EXPECT_EQ(run("director", "-h").size(), 329u);
    const std::string touchHelp = run("touch", "help");
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(touchHelp.rfind("available touch directives:\n", 0), 0u);
    EXPECT_NE(touchHelp.find("\tswipe x1 y1 x2 y2:"), std::string::npos);
}

TEST_F(ConsoleTest, DebugMessagesAreQueuedOnlyWhenSwitchedOn) {
    // Sending is off at first, and a message logged then is discarded, not kept for later.
    console->log("dropped");
    EXPECT_TRUE(console->takeDebugMessages().empty());
    run("debugmsg", "on");
    EXPECT_TRUE(console->isSendDebugMessages());
    // Goes through the engine's general log function, which shows that the console is attached to
    // it. The newline in the queued text is added on the way.
    logMessage("CONSOLE-TEST: %d", 42);
    const std::vector<std::string> queued = console->takeDebugMessages();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0], "CONSOLE-TEST: 42\n");
    EXPECT_EQ(run("debugmsg", ""), "Debug message is: on\n");
}

TEST_F(ConsoleTest, PostedWorkRunsOnTheNextTick) {
    Director* director = Director::getInstance();
    run("fps", "on");
    // Like the fps switch, this only posts work; both changes become visible in the same tick.
    run("director", "pause");
    EXPECT_FALSE(director->isDisplayStats()) << "nothing happens before the engine thread runs";
    tick();
    EXPECT_TRUE(director->isDisplayStats());
    EXPECT_TRUE(director->isPaused());
    run("director", "resume");
    EXPECT_FALSE(director->isPaused()) << "resume acts at once";
    // Puts the flag back to the value it had when the test began.
    director->setDisplayStats(false);
}

TEST_F(ConsoleTest, SceneGraphListsTheRunningTree) {
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    Node* child = Node::create();
    child->setTag(7);
    // The grandchild gives the listing a second level: the number of dashes before a node is its
    // depth below the scene.
    child->addChild(Node::create());
    scene->addChild(child);
    director->runWithScene(scene);
    // Brings in the scene given to runWithScene without a main loop pass, so that there is a
    // running tree when the listing is made.
    director->setNextScene();

    run("scenegraph");
    // The listing is produced by posted work, so the answer is read only after this tick; run()
    // above had nothing of it to return.
    tick();
    const std::string out = received();
    EXPECT_EQ(out.substr(0, 1), "\n");
    EXPECT_NE(out.find("\n <Scene | tag = -1>\n"), std::string::npos);
    EXPECT_NE(out.find("\n- <Node | Tag = 7"), std::string::npos);
    EXPECT_NE(out.find("\n-- <Node | Tag = -1"), std::string::npos);
    EXPECT_NE(out.find("Total Nodes: 4\n> "), std::string::npos) << "scene, camera, child, grandchild";
}

TEST_F(ConsoleTest, ExitClosesTheConnection) {
    // Registers the connection as a client, so that there is an entry for the command to remove.
    console->addClient(fd);
    run("exit");
    EXPECT_TRUE(console->getClientFDs().empty());
    char byte = 0;
    // On a stream socket 0 means that the other end is closed. This call may wait, unlike the one
    // in received(), so an end left open would block here.
    EXPECT_EQ(::recv(peer, &byte, 1, 0), 0) << "the console's end is closed";
    // The command has closed the descriptor, so TearDown must not close it again.
    fd = -1;
}

// --- touch simulation ----------------------------------------------------------------------

// Installing a view needs GL: the shared headless context is made current first.
class ConsoleTouch : public ConsoleTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLTest::context().makeCurrent());
        ConsoleTest::SetUp();
        Director* director = Director::getInstance();
        view = FakeGLView::create(480, 320);
        director->setGLView(view);
        listener = EventListenerTouchOneByOne::create();
        // Returning true claims the touch; a one-by-one listener that declines it gets none of its
        // later move and end events. The handlers capture the fixture, which outlives the director
        // purged in TearDown.
        listener->onTouchBegan = [this](Touch* t, Event*) {
            points.push_back("began " + str(t));
            return true;
        };
        listener->onTouchMoved = [this](Touch* t, Event*) { points.push_back("moved " + str(t)); };
        listener->onTouchEnded = [this](Touch* t, Event*) { points.push_back("ended " + str(t)); };
        // A fixed priority ties the listener to no node, so touches arrive without any scene
        // running.
        director->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);
    }
    static std::string str(Touch* t) {
        std::ostringstream s;
        // View coordinates are the ones the touch command takes, so the recorded points compare
        // directly with its arguments. The stream prints six significant digits, hence 1.16667.
        s << t->getLocationInView().x << "," << t->getLocationInView().y;
        return s.str();
    }

    FakeGLView* view = nullptr;
    EventListenerTouchOneByOne* listener = nullptr;
    std::vector<std::string> points;
};

TEST_F(ConsoleTouch, TapIsABeginAndAnEnd) {
    EXPECT_EQ(run("touch", "tap 12.5 40"), "");
    // The handler only posts the touch; a single tick then delivers both the begin and the end.
    EXPECT_TRUE(points.empty());
    tick();
    EXPECT_EQ(points, (std::vector<std::string>{"began 12.5,40", "ended 12.5,40"}));
}

TEST_F(ConsoleTouch, SwipeStepsAlongTheLongerAxis) {
    run("touch", "swipe 0 0 4 2");
    tick();
    // The longer axis, x, advances by 1 each time. The y steps are 0.5, 0.66667 and 1, that is
    // 2/4, 2/3 and 2/2: the full y distance divided by the x distance still to go. The end event
    // uses the given end point itself.
    const std::vector<std::string> expected = {"began 0,0", "moved 1,0.5", "moved 2,1.16667",
                                               "moved 3,2.16667", "ended 4,2"};
    EXPECT_EQ(points, expected);

    points.clear();
    run("touch", "swipe 5 9 5 6");
    tick();
    // With no x distance the y axis leads, and it counts down because the end lies below the start
    // value: 9, 8, 7, then the end at 6.
    const std::vector<std::string> vertical = {"began 5,9", "moved 5,8", "moved 5,7", "ended 5,6"};
    EXPECT_EQ(points, vertical);
}

// --- upload ----------------------------------------------------------------------------------

TEST(ConsoleUploadName, RefusesNamesThatLeaveTheWritableFolder) {
    struct Case {
        std::string name;
        bool safe;
    };
    // Separators and drive colons could lead to another folder, and a leading dot would hide the
    // file. Two dots in a row are refused even inside a name, as in "a..b". The last row needs its
    // length of 5 so that the zero byte and the x after it reach the check.
    const Case cases[] = {
        {"save.dat", true},
        {"level-3_b.json", true},
        {"", false},
        {".", false},
        {"..", false},
        {".hidden", false},
        {"a..b", false},
        {"dir/file", false},
        {"..\\up", false},
        {"c:drive", false},
        {"what?", false},
        {"100%", false},
        {"star*", false},
        {"<in", false},
        {"out>", false},
        {"quote\"", false},
        {"pipe|", false},
        {"tab\tname", false},
        {"line\nbreak", false},
        {"cr\r", false},
        {std::string("nul\0x", 5), false},
    };
    for (const Case& c : cases) EXPECT_EQ(Console::isSafeUploadName(c.name), c.safe) << c.name;
}

TEST_F(ConsoleTest, UploadWritesTheDecodedFileOrRefusesTheName) {
    const std::string home = scratchDir();
    ::setenv("KOLVA_HOME", home.c_str(), 1);
    // Drops the present instance, so that the next one is created with the new environment
    // variable in place and its writable path lies in the scratch folder.
    FileUtils::destroyInstance();
    const std::string writable = FileUtils::getInstance()->getWritablePath();

    // One message is the name, a space, the content in base64 and a newline; here 16 base64
    // characters stand for 12 bytes.
    const std::string upload = "hello.txt aGVsbG8gd29ybGQh\n";  // "hello world!"
    // The data has to be waiting before the command runs, because the handler reads it on this
    // same thread. Shutting down the sending side then marks its end, while the test can still
    // receive the answer.
    ASSERT_EQ(::send(peer, upload.data(), upload.size(), 0), static_cast<ssize_t>(upload.size()));
    ::shutdown(peer, SHUT_WR);
    EXPECT_EQ(run("upload"), "");
    std::ifstream in(writable + "hello.txt", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "hello world!");
    // access() returns 0 for an existing file, so anything else means that the name is free.
    EXPECT_NE(::access((writable + ".hello.txt.upload").c_str(), F_OK), 0) << "no temporary file is left";
    // Keeps later tests from inheriting an instance that still points at this scratch folder.
    FileUtils::destroyInstance();
    ::unsetenv("KOLVA_HOME");
}

TEST_F(ConsoleTest, UploadRefusesAnUnsafeName) {
    // The content is valid base64, so the name alone is the reason for the refusal.
    const std::string upload = "../escape aGk=\n";
    ASSERT_EQ(::send(peer, upload.data(), upload.size(), 0), static_cast<ssize_t>(upload.size()));
    ::shutdown(peer, SHUT_WR);
    // The answer is 26 characters, a newline and the terminating zero, 28 in all.
    EXPECT_EQ(run("upload"), std::string("upload: invalid file name!\n\0", 28));
}

// An upload goes to the writable folder through a unique temporary: anything but a regular
// file at its name (a pipe, a device, a link whatever it points at) is refused and left as it
// was, and a link at the fixed temporary name of before (".<name>.upload"), written through
// then, is neither followed nor removed.
TEST_F(ConsoleTest, UploadWritesNothingButARegularFileOfItsOwn) {
    const std::string home = scratchDir();
    ::setenv("KOLVA_HOME", home.c_str(), 1);
    FileUtils::destroyInstance();
    const std::string writable = FileUtils::getInstance()->getWritablePath();
    // Each upload on a connection of its own, its data ended.
    const auto upload = [this](const std::string& message) {
        // Shutting down the sending side cannot be undone, so the fixture's own pair would serve
        // for one upload only.
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        EXPECT_EQ(::send(fds[1], message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
        ::shutdown(fds[1], SHUT_WR);
        EXPECT_TRUE(console->executeCommand(fds[0], "upload", ""));
        std::string reply;
        char buf[256];
        for (ssize_t n; (n = ::recv(fds[1], buf, sizeof buf, MSG_DONTWAIT)) > 0;)
            reply.append(buf, size_t(n));
        ::close(fds[0]);
        ::close(fds[1]);
        return reply;
    };
    // 18 characters, a newline and the terminating zero.
    const std::string cannot("can't create file!\n\0", 20);
    for (Foreign kind : foreignKinds()) {
        // Stands at the upload's final name before the upload arrives, so each kind is met as an
        // existing entry.
        const ForeignEntry entry(kind, writable + "hello.txt");
        SCOPED_TRACE(entry.what());
        // A new capture for each kind, so that the count of one below concerns this upload alone.
        LogCapture log;
        EXPECT_EQ(upload("hello.txt aGVsbG8gd29ybGQh\n"), cannot);
        EXPECT_EQ(log.count("CONSOLE: cannot write uploaded file \"hello.txt\" (" +
                            std::string(entry.refused()) + ")"),
                  1u);
        // An empty text means that the entry is just as it was made; otherwise the failure shows
        // what changed.
        EXPECT_EQ(entry.changed(), "");
    }
    // This time the final name is free and only the temporary one is taken, so the upload has to
    // succeed without touching the link.
    const ForeignEntry old(Foreign::LinkToPlayersFile, writable + ".hello.txt.upload");
    EXPECT_EQ(upload("hello.txt aGVsbG8gd29ybGQh\n"), "");
    EXPECT_EQ(readText(writable + "hello.txt"), "hello world!");
    EXPECT_EQ(old.changed(), "");
    FileUtils::destroyInstance();
    ::unsetenv("KOLVA_HOME");
}

}  // namespace
}  // namespace ge2d::test
