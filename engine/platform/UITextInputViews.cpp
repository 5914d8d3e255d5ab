/*
 * Implements text entry on top of UIView: a shared base holds the text, selection and responder
 * steps, and the field and text view classes plug in their delegates through the ask and didChange
 * hooks. Typed input goes from insertText or deleteBackward to askShouldChange, then replace, then
 * didChange, so a refusal leaves the text untouched. Setting text from code skips those hooks.
 * Selections are kept in characters and turned into byte offsets only when the string is edited,
 * which relies on the text being valid UTF-8; setText and insertText refuse anything else.
 */
#include "platform/UITextInputViews.h"

#include <algorithm>
#include <new>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "core/base/NotificationCenter.h"
#include "core/util/Utf8.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "platform/GEEAGLView.h"
#include "text/Label.h"

namespace ge2d {

namespace {

const Color4F kPlaceholderGrey(0.7f, 0.7f, 0.7f, 1.0f);
const char* const kBullet = "\xe2\x80\xa2";

// The end pointer is computed before the call, so it stays right even if the checker moves cursor.
bool isUtf8(const std::string& text) {
    const auto* cursor = reinterpret_cast<const uint8_t*>(text.data());
    return isLegalUtf8String(&cursor, cursor + text.size());
}

// Builds a view in two steps and gives null if either the allocation or initWithFrame fails; a
// half-made view is released. The result is autoreleased, so whoever keeps it must retain it.
template <class T>
T* makeView(const Rect& frame) {
    auto* view = new (std::nothrow) T();
    if (!view) return nullptr;
    if (!view->initWithFrame(frame)) {
        view->release();
        return nullptr;
    }
    view->autorelease();
    return view;
}

}  // namespace

// Counts the bytes that are not continuation bytes (10xxxxxx). "añ" is three bytes, 61 C3 B1, and
// B1 is skipped, giving 2.
size_t utf8CharacterCount(const std::string& text) {
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }));
}

// Walks the lead bytes until the wanted character is reached. In "aéb", character 2 is at byte 3,
// because é takes bytes 1 and 2. An index at or past the end gives text.size().
size_t utf8ByteOffset(const std::string& text, size_t characters) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == characters) return i;
        ++seen;
    }
    return text.size();
}

float textFieldInset() {
    if (!Director::hasInstance()) return 0.0f;
    GLView* glView = Director::getInstance()->getOpenGLView();
    if (!glView) return 0.0f;
    float scale = glView->getContentScaleFactor();
    // A horizontal scale of 1 with a content scale of 2 gives 2.5. The test keeps a zero content
    // scale from being divided by.
    return scale > 0.0f ? glView->getScaleX() * 5.0f / scale : 0.0f;
}

// --- the shared text view ---------------------------------------------------------------------

UITextInputView::~UITextInputView() {
    GE_SAFE_RELEASE(_label);
}

// Refused text leaves the old text and selection in place. Accepted text puts the caret at its
// end, since the old selection may not fit.
void UITextInputView::setText(const std::string& text) {
    if (!isUtf8(text)) {
        logMessage("TEXTINPUT: text that is not UTF-8 was refused");
        return;
    }
    _text = text;
    size_t end = utf8CharacterCount(_text);
    _selection = NSRange{end, 0};
}

// The location is clamped first so that the subtraction cannot wrap. For five characters, {3, 10}
// becomes {3, 2} and {9, 4} becomes {5, 0}.
void UITextInputView::setSelectedRange(NSRange range) {
    size_t length = utf8CharacterCount(_text);
    range.location = std::min(range.location, length);
    range.length = std::min(range.length, length - range.location);
    _selection = range;
}

// A view that is already first responder returns at once, so the delegate is not asked twice. The
// keyboard is marked as shown last, which lets the delegate see whether it was up before.
bool UITextInputView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!eaglView() || !askShouldBegin()) return false;
    if (!UIView::becomeFirstResponder()) return false;
    _selection = NSRange{utf8CharacterCount(_text), 0};
    eaglView()->setKeyboardShown(true);
    return true;
}

bool UITextInputView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (!askShouldEnd()) return false;
    UIView::resignFirstResponder();
    if (GEEAGLView* gl = eaglView()) {
        // If another subview is first responder by now, the keyboard stays marked as shown.
        if (!gl->firstResponderSubview()) gl->setKeyboardShown(false);
    }
    return true;
}

// Both offsets are taken before the string changes. Replacing {1, 1} in "aéb" with "xy" swaps
// bytes 1 to 3, gives "axyb" and leaves the caret at character 3.
void UITextInputView::replace(NSRange range, const std::string& replacement) {
    size_t from = utf8ByteOffset(_text, range.location);
    size_t to = utf8ByteOffset(_text, range.location + range.length);
    _text.replace(from, to - from, replacement);
    _selection = NSRange{range.location + utf8CharacterCount(replacement), 0};
}

void UITextInputView::insertText(const std::string& text) {
    if (!isUtf8(text)) {
        logMessage("TEXTINPUT: typed text that is not UTF-8 was ignored");
        return;
    }
    // Only a lone "\n" counts as the return key. A UITextField drops it after telling its
    // delegate, while a UITextView goes on to insert it as a line break.
    if (text == "\n" && !returnKey()) return;
    if (!askShouldChange(_selection, text)) return;
    replace(_selection, text);
    didChange();
}

void UITextInputView::deleteBackward() {
    NSRange range = _selection;
    // Without a selection the character before the caret is removed: {3, 0} becomes {2, 1}. At
    // location 0 there is nothing to delete, and subtracting 1 would wrap around.
    if (range.length == 0) {
        if (range.location == 0) return;
        range = NSRange{range.location - 1, 1};
    }
    if (!askShouldChange(range, std::string())) return;
    replace(range, std::string());
    didChange();
}

void UITextInputView::touchEnded(const Vec2& point) {
    if (bounds().containsPoint(point)) becomeFirstResponder();
}

// Adds one bullet per character, not per byte, so "pé" shows two. The stored text is not changed.
std::string UITextInputView::shownText() const {
    if (!_traits.secureTextEntry) return _text;
    std::string bullets;
    for (size_t i = utf8CharacterCount(_text); i > 0; --i) bullets += kBullet;
    return bullets;
}

void UITextInputView::drawText(const std::string& text, const Color4F& colour, float alpha, bool centre,
                               bool wrap) {
    // The editing rectangle defaults to the text rectangle, so the two differ only in a class that
    // overrides editingRectForBounds.
    Rect box = isFirstResponder() ? editingRectForBounds(bounds()) : textRectForBounds(bounds());
    drawViewText(node(), &_label, text, _font, colour, alpha, toNodeSpace(box), centre, wrap);
}

// --- UITextField -----------------------------------------------------------------------------------

UITextField* UITextField::fieldWithFrame(const Rect& frame) {
    return makeView<UITextField>(frame);
}

void UITextField::addEditingChangedTarget(std::function<void(UITextField*)> target) {
    _editingChanged.push_back(std::move(target));
}

bool UITextField::askShouldBegin() {
    return !_delegate || _delegate->textFieldShouldBeginEditing(this);
}

bool UITextField::askShouldEnd() {
    return !_delegate || _delegate->textFieldShouldEndEditing(this);
}

bool UITextField::askShouldChange(NSRange range, const std::string& replacement) {
    return !_delegate || _delegate->textFieldShouldChangeCharacters(this, range, replacement);
}

// Looping over the member itself would break if a target added another, as push_back can
// reallocate the vector.
void UITextField::didChange() {
    // Targets may add targets; run those present now.
    auto targets = _editingChanged;
    for (auto& target : targets) target(this);
}

bool UITextField::returnKey() {
    if (_delegate) _delegate->textFieldShouldReturn(this);
    return false;  // a single line never takes a line break
}

void UITextField::drawContent(float alpha) {
    UIView::drawContent(alpha);
    bool centre = _vertical == UIControlContentVerticalAlignment::CENTER;
    if (text().empty()) {
        // The placeholder is drawn as it is, without bullets, even for secure entry.
        drawText(_placeholder, kPlaceholderGrey, alpha, centre, false);
    } else {
        drawText(shownText(), textColor(), alpha, centre, false);
    }
}

// --- UITextView --------------------------------------------------------------------------------------

UITextView* UITextView::textViewWithFrame(const Rect& frame) {
    return makeView<UITextView>(frame);
}

// Views without a placeholder answer with empty text, so setTextInput can copy the placeholder
// between kinds without knowing which it has.
std::string UITextView::geui_placeholder() const {
    return hasPlaceholder() ? placeholder() : std::string();
}

void UITextView::geui_setPlaceholder(const std::string& placeholder) {
    if (hasPlaceholder()) setPlaceholder(placeholder);
}

bool UITextView::askShouldBegin() {
    return !_delegate || _delegate->textViewShouldBeginEditing(this);
}

bool UITextView::askShouldEnd() {
    return !_delegate || _delegate->textViewShouldEndEditing(this);
}

bool UITextView::askShouldChange(NSRange range, const std::string& replacement) {
    return !_delegate || _delegate->textViewShouldChangeText(this, range, replacement);
}

// The delegate runs first because it may shorten the text, so observers of the notification see
// the final version.
void UITextView::didChange() {
    if (_delegate) _delegate->textViewDidChange(this);
    NotificationCenter::defaultCenter()->postNotification(kUITextViewTextDidChangeNotification, this);
}

void UITextView::drawContent(float alpha) {
    UIView::drawContent(alpha);
    drawText(shownText(), textColor(), alpha, false, true);
}

// --- the engine's fields -------------------------------------------------------------------------------

GEUISingleLineTextField* GEUISingleLineTextField::fieldWithFrame(const Rect& frame) {
    return makeView<GEUISingleLineTextField>(frame);
}

Rect GEUISingleLineTextField::textRectForBounds(const Rect& bounds) const {
    float d = textFieldInset();
    // The inset is taken from both sides: with an inset of 5, a 100 by 30 area leaves 90 by 20.
    return Rect(bounds.origin.x + d, bounds.origin.y + d, bounds.size.width - 2 * d,
                bounds.size.height - 2 * d);
}

GEUIMultilineTextField* GEUIMultilineTextField::textViewWithFrame(const Rect& frame) {
    return makeView<GEUIMultilineTextField>(frame);
}

bool GEUIMultilineTextField::initWithFrame(const Rect& frame) {
    // Observing starts only once the base is set up. The callback holds a bare this, which is why
    // the destructor must remove the observer.
    if (!UITextView::initWithFrame(frame)) return false;
    // Any text view's change: the platform's notice names no particular object here.
    NotificationCenter::defaultCenter()->addObserver(this, kUITextViewTextDidChangeNotification,
                                                     [this](const Notification&) { textChanged(); });
    return true;
}

GEUIMultilineTextField::~GEUIMultilineTextField() {
    NotificationCenter::defaultCenter()->removeObserver(this);
    GE_SAFE_RELEASE(_placeHolderLabel);
}

Rect GEUIMultilineTextField::textRectForBounds(const Rect& bounds) const {
    float d = textFieldInset();
    return Rect(bounds.origin.x + d, bounds.origin.y + d, bounds.size.width - 2 * d,
                bounds.size.height - 2 * d);
}

// The label is retained here as well as added as a subview, and the destructor gives up that
// reference. It starts transparent; textChanged or drawContent reveals it. A view 200 wide gives a
// label 184 wide, with 8 on each side.
UILabel* GEUIMultilineTextField::placeHolderLabel() {
    if (!_placeHolderLabel) {
        _placeHolderLabel = UILabel::labelWithFrame(Rect(8, 8, bounds().size.width - 16, 0));
        _placeHolderLabel->retain();
        _placeHolderLabel->setWordWrap(true);
        _placeHolderLabel->setNumberOfLines(0);
        _placeHolderLabel->setFont(font());
        _placeHolderLabel->setBackgroundColor(Color4F(0, 0, 0, 0));
        _placeHolderLabel->setTextColor(kPlaceholderGrey);
        _placeHolderLabel->setAlpha(0.0f);
        addSubview(_placeHolderLabel);
    }
    return _placeHolderLabel;
}

// Reads the label without creating it, so testing for an empty placeholder does not build one.
std::string GEUIMultilineTextField::placeholder() const {
    return _placeHolderLabel ? _placeHolderLabel->text() : std::string();
}

void GEUIMultilineTextField::setPlaceholder(const std::string& placeholder) {
    UILabel* label = placeHolderLabel();
    label->setText(placeholder);
    label->sizeToFit();
}

// Text set from code sends no change notification, so the placeholder is updated directly.
void GEUIMultilineTextField::setText(const std::string& text) {
    UITextView::setText(text);
    textChanged();
}

void GEUIMultilineTextField::setFont(const UIFont& font) {
    UITextView::setFont(font);
}

void GEUIMultilineTextField::textChanged() {
    // The notification may come from another text view, so this works from the view's own text and
    // can run at any time.
    if (placeholder().empty()) return;
    placeHolderLabel()->animateAlpha(text().empty() ? 1.0f : 0.0f, kPlaceholderFadeSeconds);
}

void GEUIMultilineTextField::drawContent(float alpha) {
    // setPlaceholder does not start a fade, so a placeholder given to an empty view appears here.
    // A running fade is left to finish.
    if (text().empty() && !placeholder().empty() && !placeHolderLabel()->isAnimatingAlpha()) {
        placeHolderLabel()->setAlpha(1.0f);
    }
    UITextView::drawContent(alpha);
}

void GEUIMultilineTextField::layoutSubviews() {
    // A non-empty placeholder means the label exists, so the pointer can be used directly.
    if (!placeholder().empty()) sendSubviewToBack(_placeHolderLabel);
}

}  // namespace ge2d
