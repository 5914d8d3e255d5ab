/*
 * Relays a widget's settings to a platform text view and turns that view's delegate callbacks into
 * widget events. create builds a multi-line view and setInputMode may swap it for the other kind;
 * setTextInput performs the swap, moves the state across and retains the new view. Typing passes
 * through shouldChange before the text is altered and through textChanged afterwards, which
 * reports to the widget. openKeyboard and closeKeyboard attach and detach the view around its time
 * as first responder. _textInput may be null, and _editBox is a raw pointer that is not retained
 * here.
 */
#include "platform/UIEditBoxImplIOS_objc.h"

#include <new>

#include "core/base/Scheduler.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "platform/GEEAGLView.h"
#include "ui/EditBox.h"

namespace ge2d {

namespace {

// Gives null when there is no director or GL view, and the callers below test for that before
// using the result. The static_cast does no check at run time, so getEAGLView() has to hand back a
// real GEEAGLView.
GEEAGLView* glPlatformView() {
    if (!Director::hasInstance()) return nullptr;
    GLView* glView = Director::getInstance()->getOpenGLView();
    return glView ? static_cast<GEEAGLView*>(glView->getEAGLView()) : nullptr;
}

}  // namespace

// The frame must be stored before createMultiLineTextField runs, which reads _frameRect for the
// view's frame and, through setTextInput, for the first font size. The controller comes back
// autoreleased, so a caller that keeps it has to retain it.
UIEditBoxImplIOS_objc* UIEditBoxImplIOS_objc::create(const Rect& frame, ui::EditBoxImpl* editBox) {
    auto* controller = new (std::nothrow) UIEditBoxImplIOS_objc();
    if (!controller) return nullptr;
    controller->_frameRect = frame;
    controller->_editBox = editBox;
    controller->createMultiLineTextField();
    controller->autorelease();
    return controller;
}

// If the view is still first responder, dropping it ends the edit and calls the widget through
// _editBox. The widget must therefore still exist here, or have been cleared with
// setEditBox(nullptr).
UIEditBoxImplIOS_objc::~UIEditBoxImplIOS_objc() {
    setTextInput(nullptr);
}

// --- the text view ----------------------------------------------------------------------------

void UIEditBoxImplIOS_objc::setTextInput(UITextInputView* view) {
    // Installing the current view again must stop here, or the code below would detach and release
    // the very view being kept.
    if (view == _textInput) return;
    UITextInputView* old = _textInput;
    if (view) {
        view->setBackgroundColor(Color4F(0, 0, 0, 0));
        // The new view stays hidden until setVisible(true), even when it replaces a visible one.
        view->setHidden(true);
        view->traits().returnKeyType = UIReturnKeyType::DEFAULT;
        view->geui_setDelegate(this);
        view->geui_setTextColor(old ? old->geui_textColor() : Color4F::WHITE);
        view->geui_setText(old ? old->geui_text() : std::string());
        view->geui_setPlaceholder(old ? old->geui_placeholder() : std::string());
        // With no old view to copy from, the font size is two thirds of the frame height: a frame
        // 30 high gives size 20.
        view->geui_setFont(old ? old->geui_font() : UIFont::systemFontOfSize(_frameRect.size.height * 2 / 3));
    }
    if (old) {
        // Resigning comes before the delegate is cleared so that the end of editing still reaches
        // shouldEndEditing. _textInput also still points to the old view, so text() reports what
        // was typed there.
        old->resignFirstResponder();
        old->geui_setDelegate(nullptr);
        old->removeFromSuperview();
        old->release();
    }
    _textInput = view;
    if (!view) return;
    view->retain();
    // A fresh view has default traits, so the stored flag and return kind are applied again. The
    // keyboard type is not stored; setInputMode sets it after a swap.
    setInputFlag(_dataInputMode);
    setReturnType(_keyboardReturnType);
}

void UIEditBoxImplIOS_objc::createSingleLineTextField() {
    GEUISingleLineTextField* field = GEUISingleLineTextField::fieldWithFrame(_frameRect);
    field->setContentVerticalAlignment(UIControlContentVerticalAlignment::CENTER);
    field->setBorderStyle(UITextBorderStyle::NONE);
    // A text field has no did-change delegate call, so this target feeds textChanged. The
    // multi-line view gets there through textViewDidChange.
    field->addEditingChangedTarget([this](UITextField* f) { textChanged(f); });
    setTextInput(field);
}

void UIEditBoxImplIOS_objc::createMultiLineTextField() {
    setTextInput(GEUIMultilineTextField::textViewWithFrame(_frameRect));
}

// --- settings ------------------------------------------------------------------------------------

void UIEditBoxImplIOS_objc::setInputMode(int mode) {
    // Mode 0 needs a UITextView and the others a UITextField. The casts rebuild the view only when
    // the kind is wrong, so going from mode 1 to 3 keeps the view and changes just its keyboard.
    if (mode == 0) {
        if (!dynamic_cast<UITextView*>(_textInput)) createMultiLineTextField();
        setKeyboardType(UIKeyboardType::DEFAULT);
        return;
    }
    if (!dynamic_cast<UITextField*>(_textInput)) createSingleLineTextField();
    switch (mode) {
        case 1:
            setKeyboardType(UIKeyboardType::EMAIL_ADDRESS);
            break;
        case 2:
        case 5:
            setKeyboardType(UIKeyboardType::DECIMAL_PAD);
            break;
        case 3:
            setKeyboardType(UIKeyboardType::PHONE_PAD);
            break;
        case 4:
            setKeyboardType(UIKeyboardType::URL);
            break;
        default:
            setKeyboardType(UIKeyboardType::DEFAULT);
            break;
    }
}

// The flag is remembered even without a view, and setTextInput applies it to the next one.
void UIEditBoxImplIOS_objc::setInputFlag(int flag) {
    _dataInputMode = flag;
    if (!_textInput) return;
    UITextInputTraits& traits = _textInput->traits();
    switch (flag) {
        case 0:
            traits.secureTextEntry = true;
            break;
        case 1:
            traits.autocorrectionType = UITextAutocorrectionType::NO;
            break;
        case 2:
            traits.autocapitalizationType = UITextAutocapitalizationType::WORDS;
            break;
        case 3:
            traits.autocapitalizationType = UITextAutocapitalizationType::SENTENCES;
            break;
        case 4:
            traits.autocapitalizationType = UITextAutocapitalizationType::ALL_CHARACTERS;
            break;
        default:
            break;
    }
}

void UIEditBoxImplIOS_objc::setReturnType(int returnType) {
    _keyboardReturnType = returnType;
    if (!_textInput) return;
    static const UIReturnKeyType kinds[] = {UIReturnKeyType::DEFAULT, UIReturnKeyType::DONE,
                                            UIReturnKeyType::SEND, UIReturnKeyType::SEARCH,
                                            UIReturnKeyType::GO};
    // Only 1 to 4 index the table; other values, such as 7 or -1, give DEFAULT instead of reading
    // outside it.
    _textInput->traits().returnKeyType =
        returnType >= 1 && returnType <= 4 ? kinds[returnType] : UIReturnKeyType::DEFAULT;
}

void UIEditBoxImplIOS_objc::setKeyboardType(UIKeyboardType type) {
    if (_textInput) _textInput->traits().keyboardType = type;
}

void UIEditBoxImplIOS_objc::setText(const std::string& text) {
    if (_textInput) _textInput->geui_setText(text);
}

std::string UIEditBoxImplIOS_objc::text() const {
    return _textInput ? _textInput->geui_text() : std::string();
}

void UIEditBoxImplIOS_objc::setPlaceHolder(const std::string& placeholder) {
    if (_textInput) _textInput->geui_setPlaceholder(placeholder);
}

void UIEditBoxImplIOS_objc::setFont(const UIFont& font) {
    if (_textInput) _textInput->geui_setFont(font);
}

void UIEditBoxImplIOS_objc::setTextColor(const Color4F& colour) {
    if (_textInput) _textInput->geui_setTextColor(colour);
}

std::string UIEditBoxImplIOS_objc::getDefaultFontName() const {
    return _textInput ? _textInput->geui_font().fontName : std::string();
}

void UIEditBoxImplIOS_objc::setVisible(bool visible) {
    if (_textInput) _textInput->setHidden(!visible);
}

// Moves the current view and keeps its size. _frameRect, from which later views are created, is
// left as it was.
void UIEditBoxImplIOS_objc::setPosition(const Vec2& origin) {
    if (!_textInput) return;
    Rect f = _textInput->frame();
    f.origin = origin;
    _textInput->setFrame(f);
}

void UIEditBoxImplIOS_objc::setContentSize(const Size& size) {
    if (!_textInput) return;
    Rect f = _textInput->frame();
    f.size = size;
    _textInput->setFrame(f);
}

// --- keyboard ----------------------------------------------------------------------------------------

void UIEditBoxImplIOS_objc::openKeyboard() {
    GEEAGLView* gl = glPlatformView();
    if (!gl || !_textInput) return;
    // The view is attached first because its becomeFirstResponder returns false while eaglView()
    // is null.
    if (_textInput->superview() != gl->rootView()) gl->addSubview(_textInput);
    _textInput->becomeFirstResponder();
}

void UIEditBoxImplIOS_objc::closeKeyboard() {
    if (!_textInput) return;
    // Resigning comes before removal because the view uses eaglView() to report that the keyboard
    // has gone.
    _textInput->resignFirstResponder();
    _textInput->removeFromSuperview();
}

void UIEditBoxImplIOS_objc::doAnimationWhenKeyboardMoveWithDuration(float duration, float distance) {
    if (GEEAGLView* gl = glPlatformView()) gl->doAnimationWhenKeyboardMoveWithDuration(duration, distance);
}

void UIEditBoxImplIOS_objc::animationSelector() {
    if (GEEAGLView* gl = glPlatformView()) gl->doAnimationWhenAnotherEditBeClicked();
}

// --- editing -------------------------------------------------------------------------------------------

bool UIEditBoxImplIOS_objc::shouldBeginEditing() {
    _editState = true;
    GEEAGLView* gl = glPlatformView();
    // The view asks this before it calls setKeyboardShown(true), so a keyboard already shown here
    // was up before this edit began. The animation is queued on the scheduler rather than run
    // inside the callback.
    if (gl && gl->isKeyboardShown() && Director::hasInstance()) {
        std::weak_ptr<bool> alive = _alive;  // a controller gone by then does nothing
        Director::getInstance()->getScheduler()->performFunctionInEngineThread([this, alive] {
            if (!alive.expired()) animationSelector();
        });
    }
    if (_editBox) ui::editBoxEditingDidBegin(_editBox);
    return true;
}

bool UIEditBoxImplIOS_objc::shouldEndEditing(bool isTextView) {
    _editState = false;
    if (_editBox) {
        if (isTextView) _editBox->refreshInactiveText();
        ui::editBoxEditingDidEnd(_editBox, text());
    }
    return true;
}

bool UIEditBoxImplIOS_objc::shouldChange(const std::string& current, NSRange range,
                                         const std::string& replacement) const {
    // A negative limit, or no widget, means the length is not limited.
    int maxLength = _editBox ? _editBox->getMaxLength() : -1;
    if (maxLength < 0) return true;
    size_t length = utf8CharacterCount(current);
    // The location is tested first, so the subtraction after it cannot wrap below zero, and no sum
    // of the two can overflow.
    if (range.location > length || range.length > length - range.location) return false;
    // For "hello" with the last two characters selected and "abc" typed, this is 5 + 3 - 2 = 6,
    // which a limit of 6 allows and a limit of 5 refuses.
    size_t after = length + utf8CharacterCount(replacement) - range.length;
    return after <= static_cast<size_t>(maxLength);
}

bool UIEditBoxImplIOS_objc::textFieldShouldBeginEditing(UITextField*) {
    return shouldBeginEditing();
}

bool UIEditBoxImplIOS_objc::textViewShouldBeginEditing(UITextView*) {
    return shouldBeginEditing();
}

bool UIEditBoxImplIOS_objc::textFieldShouldEndEditing(UITextField*) {
    return shouldEndEditing(false);
}

bool UIEditBoxImplIOS_objc::textViewShouldEndEditing(UITextView*) {
    return shouldEndEditing(true);
}

bool UIEditBoxImplIOS_objc::textFieldShouldChangeCharacters(UITextField* field, NSRange range,
                                                            const std::string& text) {
    return shouldChange(field->text(), range, text);
}

bool UIEditBoxImplIOS_objc::textViewShouldChangeText(UITextView* view, NSRange range,
                                                     const std::string& text) {
    return shouldChange(view->text(), range, text);
}

bool UIEditBoxImplIOS_objc::textFieldShouldReturn(UITextField* field) {
    // The return key ends the edit but leaves the view in its superview, unlike closeKeyboard.
    if (field == _textInput) field->resignFirstResponder();
    return false;
}

void UIEditBoxImplIOS_objc::textViewDidChange(UITextView* view) {
    textChanged(view);
}

// Runs after a typed change and applies the limit to the finished text. With a limit of 3, "añbc"
// has four characters; the fourth starts at byte 4, so "añb" remains. The setText call does not
// come back here, because setting text from code does not trigger didChange.
void UIEditBoxImplIOS_objc::textChanged(UITextInputView* view) {
    if (view != _textInput) return;
    int maxLength = _editBox ? _editBox->getMaxLength() : -1;
    const std::string& current = view->text();
    if (maxLength >= 0 && static_cast<size_t>(maxLength) < utf8CharacterCount(current)) {
        // Cut between characters, never inside one.
        view->setText(current.substr(0, utf8ByteOffset(current, static_cast<size_t>(maxLength))));
    }
    if (_editBox) ui::editBoxEditingChanged(_editBox, view->text());
}

}  // namespace ge2d
