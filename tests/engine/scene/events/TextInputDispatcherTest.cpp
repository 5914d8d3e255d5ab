// The text-input relay: typed text to the attached delegate only, keyboard notices to every
// listed delegate in order; and the controller observer's two callbacks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/events/TextInputDispatcher.h"

namespace ge2d {
namespace {

// Writes each call as "name:what" into a log shared by several recorders, so one list shows both
// who was called and in what order. The log is borrowed and has to outlive the recorder.
class Recorder : public TextInputDelegate {
public:
    Recorder(std::string name, std::vector<std::string>* log) : _name(std::move(name)), _log(log) {}
    // The string is built from the given length, so the bytes need no terminator.
    void insertText(const char* text, size_t len) override { note("insert " + std::string(text, len)); }
    void deleteBackward() override { note("delete"); }
    void keyboardWillShow(KeyboardNotificationInfo& info) override {
        // The cast to int makes a height of 216 read "216" instead of "216.000000".
        note("willShow " + std::to_string(static_cast<int>(info.end.size.height)));
    }
    void keyboardDidShow(KeyboardNotificationInfo&) override { note("didShow"); }
    void keyboardWillHide(KeyboardNotificationInfo&) override { note("willHide"); }
    void keyboardDidHide(KeyboardNotificationInfo&) override { note("didHide"); }

private:
    void note(const std::string& what) { _log->push_back(_name + ":" + what); }
    std::string _name;
    std::vector<std::string>* _log;
};

class TextInputDispatcherTest : public ::testing::Test {
protected:
    // The dispatcher is a shared instance that would otherwise keep pointers to this fixture's
    // members after they are destroyed. One test has already removed b by now, so removing an
    // unlisted delegate has to be harmless.
    void TearDown() override {
        dispatcher->removeDelegate(&a);
        dispatcher->removeDelegate(&b);
        dispatcher->attachDelegate(nullptr);
    }
    TextInputDispatcher* dispatcher = TextInputDispatcher::getInstance();
    // Declared ahead of the recorders that hold its address, and so destroyed after them.
    std::vector<std::string> log;
    Recorder a{"a", &log};
    Recorder b{"b", &log};
};

TEST_F(TextInputDispatcherTest, TypedTextGoesToTheAttachedDelegateOnly) {
    dispatcher->dispatchInsertText("x", 1);
    dispatcher->dispatchDeleteBackward();
    EXPECT_TRUE(log.empty()) << "no delegate, no call";

    dispatcher->addDelegate(&a);
    dispatcher->addDelegate(&b);
    // Both are listed, but only b is attached: being on the list does not bring typed text to a.
    dispatcher->attachDelegate(&b);
    // The length counts bytes, not characters: one for the h and two for the accented letter in
    // UTF-8. The two calls after it, with length 0 and with a null text, must leave no entry.
    dispatcher->dispatchInsertText("h\xc3\xa9", 3);
    dispatcher->dispatchInsertText("ignored", 0);
    dispatcher->dispatchInsertText(nullptr, 4);
    dispatcher->dispatchDeleteBackward();
    EXPECT_EQ(log, (std::vector<std::string>{"b:insert h\xc3\xa9", "b:delete"}));
}

TEST_F(TextInputDispatcherTest, KeyboardNoticesReachEveryDelegateInOrder) {
    dispatcher->addDelegate(&b);
    dispatcher->addDelegate(&a);
    // Adding a a second time must not double its notices; the expected list has one entry for it
    // per notice.
    dispatcher->addDelegate(&a);
    KeyboardNotificationInfo info;
    info.end = Rect(0, 0, 480, 216);
    dispatcher->dispatchKeyboardWillShow(info);
    dispatcher->dispatchKeyboardDidShow(info);
    // Removal between two notices takes effect at once, so the hide notices reach a alone.
    dispatcher->removeDelegate(&b);
    dispatcher->dispatchKeyboardWillHide(info);
    dispatcher->dispatchKeyboardDidHide(info);
    const std::vector<std::string> expected = {"b:willShow 216", "a:willShow 216", "b:didShow",
                                               "a:didShow",      "a:willHide",     "a:didHide"};
    EXPECT_EQ(log, expected);
}

TEST(ControllerObserver, CallsBackOnlyOnceObserving) {
    auto* handler = GCControllerConnectionEventHandler::getInstance();
    EXPECT_EQ(handler, GCControllerConnectionEventHandler::getInstance());
    std::vector<std::string> log;
    int controller = 0;
    // No callbacks have been handed over yet, so this call must get through without one.
    handler->onControllerConnected(&controller);
    EXPECT_TRUE(log.empty());
    // Both callbacks refer to locals of this test and must not run after it ends; the last line
    // destroys the instance that was given them.
    handler->observerConnection([&](void* c) { log.push_back(c == &controller ? "connected" : "?"); },
                                [&](void*) { log.push_back("disconnected"); });
    handler->onControllerConnected(&controller);
    handler->onControllerDisconnected(&controller);
    EXPECT_EQ(log, (std::vector<std::string>{"connected", "disconnected"}));
    GCControllerConnectionEventHandler::destroyInstance();
}

}  // namespace
}  // namespace ge2d
