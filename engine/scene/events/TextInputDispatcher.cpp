/*
 * Passes platform input on to whoever is registered for it, in two independent parts. The text
 * dispatcher sends typed text and deletions to the attached delegate alone, but tells every
 * registered delegate about the keyboard showing or hiding. The controller handler keeps a pair of
 * connection blocks behind a mutex and runs the matching one once observerConnection has been
 * called.
 */
#include "scene/events/TextInputDispatcher.h"

#include <algorithm>
#include <string>

namespace ge2d {

const std::string& TextInputDelegate::getContentText() {
    // Static because the method returns a reference, which must outlive the call.
    static const std::string kEmpty;
    return kEmpty;
}

// --- TextInputDispatcher --------------------------------------------------------------------

TextInputDispatcher* TextInputDispatcher::getInstance() {
    static TextInputDispatcher instance;
    return &instance;
}

void TextInputDispatcher::dispatchInsertText(const char* text, size_t len) {
    // Text arriving while nothing is attached is dropped, not queued.
    if (!text || len == 0 || !_attached) return;
    _attached->insertText(text, len);
}

void TextInputDispatcher::dispatchDeleteBackward() {
    if (_attached) _attached->deleteBackward();
}

void TextInputDispatcher::forEachDelegate(void (TextInputDelegate::*notify)(KeyboardNotificationInfo&),
                                          KeyboardNotificationInfo& info) {
    // A copy: a delegate may unregister itself while it is told.
    const std::vector<TextInputDelegate*> delegates = _delegates;
    // Delegates are told in registration order and share one info object, so a change made by one
    // is seen by the next. With delegates A and B, A removing itself shrinks _delegates to B
    // alone, while this loop still goes on to B.
    for (TextInputDelegate* delegate : delegates)
        if (delegate) (delegate->*notify)(info);
}

void TextInputDispatcher::dispatchKeyboardWillShow(KeyboardNotificationInfo& info) {
    forEachDelegate(&TextInputDelegate::keyboardWillShow, info);
}

void TextInputDispatcher::dispatchKeyboardDidShow(KeyboardNotificationInfo& info) {
    forEachDelegate(&TextInputDelegate::keyboardDidShow, info);
}

void TextInputDispatcher::dispatchKeyboardWillHide(KeyboardNotificationInfo& info) {
    forEachDelegate(&TextInputDelegate::keyboardWillHide, info);
}

void TextInputDispatcher::dispatchKeyboardDidHide(KeyboardNotificationInfo& info) {
    forEachDelegate(&TextInputDelegate::keyboardDidHide, info);
}

void TextInputDispatcher::addDelegate(TextInputDelegate* delegate) {
    if (!delegate) return;
    // A delegate added twice is kept once, so it gets each notification once.
    if (std::find(_delegates.begin(), _delegates.end(), delegate) == _delegates.end())
        _delegates.push_back(delegate);
}

void TextInputDispatcher::removeDelegate(TextInputDelegate* delegate) {
    _delegates.erase(std::remove(_delegates.begin(), _delegates.end(), delegate), _delegates.end());
    // Detaching here too keeps later text and deletions from reaching a delegate that has been
    // removed.
    if (_attached == delegate) _attached = nullptr;
}

// --- GCControllerConnectionEventHandler --------------------------------------------------------

namespace {
GCControllerConnectionEventHandler* s_controllerHandler = nullptr;
}

GCControllerConnectionEventHandler* GCControllerConnectionEventHandler::getInstance() {
    if (!s_controllerHandler) s_controllerHandler = new GCControllerConnectionEventHandler();
    return s_controllerHandler;
}

void GCControllerConnectionEventHandler::destroyInstance() {
    delete s_controllerHandler;
    // Resetting the pointer lets the next getInstance build a new handler, which starts without
    // the old blocks.
    s_controllerHandler = nullptr;
}

void GCControllerConnectionEventHandler::observerConnection(const Block& connection,
                                                            const Block& disconnection) {
    // Both blocks change under one lock, so a reader never sees a half-written one.
    std::lock_guard<std::mutex> lock(_blocksMutex);
    _connectionBlock = connection;
    _disconnectionBlock = disconnection;
    _observing = true;
}

GCControllerConnectionEventHandler::Block GCControllerConnectionEventHandler::connectionBlock() const {
    std::lock_guard<std::mutex> lock(_blocksMutex);
    // Returns a copy made under the lock. The caller runs it after the lock is released, so a
    // block may itself call observerConnection without deadlocking on the non-recursive mutex.
    return _connectionBlock;
}

GCControllerConnectionEventHandler::Block GCControllerConnectionEventHandler::disconnectionBlock() const {
    std::lock_guard<std::mutex> lock(_blocksMutex);
    return _disconnectionBlock;
}

void GCControllerConnectionEventHandler::onControllerConnected(void* controller) {
    if (!_observing) return;
    // An empty block tests false and is skipped, so an observer may supply just one of the two.
    if (Block block = connectionBlock()) block(controller);
}

void GCControllerConnectionEventHandler::onControllerDisconnected(void* controller) {
    if (!_observing) return;
    if (Block block = disconnectionBlock()) block(controller);
}

}  // namespace ge2d
