#pragma once
// Keyboard text input: the process-wide relay between the platform view's keyboard and
// the engine objects that accept typed text, plus the game-controller connection
// observer (available, never started by the game).
//
// Index: KeyboardNotificationInfo; TextInputDelegate; TextInputDispatcher;
// GCControllerConnectionEventHandler.

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/math/Geometry.h"

namespace ge2d {

// The keyboard's frame before and after its animation, in design units.
struct KeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

// An object that accepts keyboard text.
class TextInputDelegate {
public:
    virtual ~TextInputDelegate() = default;
    virtual void insertText(const char* text, size_t len) {}
    virtual void deleteBackward() {}
    virtual const std::string& getContentText();
    virtual void keyboardWillShow(KeyboardNotificationInfo& info) {}
    virtual void keyboardDidShow(KeyboardNotificationInfo& info) {}
    virtual void keyboardWillHide(KeyboardNotificationInfo& info) {}
    virtual void keyboardDidHide(KeyboardNotificationInfo& info) {}
};

class TextInputDispatcher {
public:
    static TextInputDispatcher* getInstance();

    // Ignored for a null text or a zero length; otherwise to the attached delegate.
    void dispatchInsertText(const char* text, size_t len);
    void dispatchDeleteBackward();
    // To every listed delegate, front to back.
    void dispatchKeyboardWillShow(KeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(KeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(KeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(KeyboardNotificationInfo& info);

    // Registration (delegates are not owned). Removing the attached delegate detaches it.
    void addDelegate(TextInputDelegate* delegate);
    void removeDelegate(TextInputDelegate* delegate);
    void attachDelegate(TextInputDelegate* delegate) { _attached = delegate; }
    TextInputDelegate* getAttachedDelegate() const { return _attached; }

private:
    TextInputDispatcher() = default;
    void forEachDelegate(void (TextInputDelegate::*notify)(KeyboardNotificationInfo&),
                         KeyboardNotificationInfo& info);

    std::vector<TextInputDelegate*> _delegates;
    TextInputDelegate* _attached = nullptr;
};

// Turns controller connect and disconnect notices into two callbacks. The platform layer
// calls onControllerConnected / onControllerDisconnected with its controller object once
// observerConnection has been called; nothing in the game calls it.
class GCControllerConnectionEventHandler {
public:
    using Block = std::function<void(void* controller)>;

    static GCControllerConnectionEventHandler* getInstance();
    static void destroyInstance();

    void observerConnection(const Block& connection, const Block& disconnection);
    bool isObserving() const { return _observing; }
    void onControllerConnected(void* controller);
    void onControllerDisconnected(void* controller);

private:
    GCControllerConnectionEventHandler() = default;
    Block connectionBlock() const;
    Block disconnectionBlock() const;

    mutable std::mutex _blocksMutex;
    Block _connectionBlock;
    Block _disconnectionBlock;
    bool _observing = false;
};

}  // namespace ge2d
