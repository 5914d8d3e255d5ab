#pragma once
// Console: the developer console the director owns. A table of named text commands that
// inspect or steer the running engine; each handler writes its answer to a connection
// descriptor and posts anything that touches the scene, the view or the director to the
// engine thread.
//
// There is no transport: no socket listens (the listen descriptor stays -1), the worker
// thread never starts and nothing feeds commands except executeCommand, which a transport
// (or a test) would call with a connected descriptor.
//
// Index: commands and execution; debug-message queue; output helpers; upload names;
// handlers; members.

#include <sys/select.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Log.h"
#include "core/base/Ref.h"

namespace ge2d {

class Node;

class Console : public Ref, public LogSink {
public:
    using Callback = std::function<void(int fd, const std::string& args)>;

    struct Command {
        std::string name;
        std::string help;
        Callback callback;
    };

    // Formatted output longer than this (less its terminating zero) is cut.
    static constexpr size_t kSendBufferSize = 16386;
    static constexpr size_t kMaxUploadNameLength = 511;

    Console();
    ~Console() override;

    // Runs one command with its argument text; false (nothing sent) for an unknown name.
    bool executeCommand(int fd, const std::string& name, const std::string& args);
    const std::map<std::string, Command>& getCommands() const { return _commands; }

    // Queues a copy of the text when debug messages are forwarded; otherwise nothing.
    void log(const char* text) override;
    bool isSendDebugMessages() const { return _sendDebugStrings; }
    // Hands the queued debug messages over (to a transport) and empties the queue.
    std::vector<std::string> takeDebugMessages();

    int getListenFD() const { return _listenfd; }
    bool isRunning() const { return _running; }
    const std::vector<int>& getClientFDs() const { return _fds; }
    // Registers a connection, as a transport's accept would.
    void addClient(int fd);

    // printf into a buffer of kSendBufferSize bytes and sends it without its zero.
    static void sendFormatted(int fd, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Sends exactly len bytes; false when the connection refuses them.
    static bool sendBytes(int fd, const void* data, size_t len);

    // Whether an uploaded file may take this name: not empty, no leading '.', no "..",
    // no path separator, none of : ? % * < > " | and no control character.
    static bool isSafeUploadName(const std::string& name);

private:
    void addCommand(const std::string& name, const std::string& help, const Callback& callback);
    void buildCommandTable();
    static void post(const std::function<void()>& work);
    static void sendPrompt(int fd);

    void commandAllocator(int fd, const std::string& args);
    void commandConfig(int fd, const std::string& args);
    void commandDebugMsg(int fd, const std::string& args);
    void commandDirector(int fd, const std::string& args);
    void commandExit(int fd, const std::string& args);
    void commandFileUtils(int fd, const std::string& args);
    void commandFps(int fd, const std::string& args);
    void commandHelp(int fd, const std::string& args);
    void commandProjection(int fd, const std::string& args);
    void commandResolution(int fd, const std::string& args);
    void commandSceneGraph(int fd, const std::string& args);
    void commandTexture(int fd, const std::string& args);
    void commandTouch(int fd, const std::string& args);
    void commandUpload(int fd);
    void commandVersion(int fd, const std::string& args);

    static void printFileUtils(int fd);
    static int printSceneGraph(int fd, Node* node, int level);
    void simulateTap(float x, float y);
    void simulateSwipe(float x1, float y1, float x2, float y2);
    void newTouchId();
    // Reads base64 groups from the connection into the file; false when a write fails.
    static bool receiveUpload(int fd, std::FILE* file);

    int _listenfd = -1;
    std::vector<int> _fds;
    std::thread _thread;
    fd_set _readSet;
    bool _running = false;
    bool _endThread = false;
    std::map<std::string, Command> _commands;
    std::atomic<bool> _sendDebugStrings{false};  // read by logging threads
    std::mutex _debugStringsMutex;
    std::vector<std::string> _debugStrings;
    int _touchId = 0;
    std::string _bindAddress;
};

}  // namespace ge2d
