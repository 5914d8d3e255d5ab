#pragma once
// Text-entry views over the GL view: a single-line text field and a multi-line text view,
// their delegates, the common accessors of GEUITextInput, and the engine's two fields
// GEUISingleLineTextField and GEUIMultilineTextField. The first responder takes typed text
// (SDL text input in a window, the script's "text" and "key return" headless); becoming and
// resigning it sends the GL view's keyboard notices.
//
// Text is UTF-8; lengths, ranges and selections count characters (code points), so a cut
// never splits one. Secure entry draws bullets and the text is never logged.
//
// Index: kinds and ranges; delegates; GEUITextInput; UITextField; UITextView; the engine's
// two fields.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/UIView.h"

namespace ge2d {

class UITextField;
class UITextView;
class UILabel;

enum class UIKeyboardType { DEFAULT, EMAIL_ADDRESS, DECIMAL_PAD, PHONE_PAD, URL };
enum class UIReturnKeyType { DEFAULT, DONE, SEND, SEARCH, GO };
enum class UITextAutocorrectionType { DEFAULT, NO };
enum class UITextAutocapitalizationType { NONE, WORDS, SENTENCES, ALL_CHARACTERS };

// A range of characters.
struct NSRange {
    size_t location = 0;
    size_t length = 0;
};

// Posted (object: the view) after a text view's text changed by typing.
constexpr const char* kUITextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";

// Characters in well-formed UTF-8; the byte offset of a character index (clamped).
size_t utf8CharacterCount(const std::string& text);
size_t utf8ByteOffset(const std::string& text, size_t characters);

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField*) { return true; }
    virtual bool textFieldShouldEndEditing(UITextField*) { return true; }
    virtual bool textFieldShouldChangeCharacters(UITextField*, NSRange, const std::string&) { return true; }
    virtual bool textFieldShouldReturn(UITextField*) { return true; }
};

class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView*) { return true; }
    virtual bool textViewShouldEndEditing(UITextView*) { return true; }
    virtual bool textViewShouldChangeText(UITextView*, NSRange, const std::string&) { return true; }
    virtual void textViewDidChange(UITextView*) {}
};

// A delegate of both kinds of text view.
class UITextInputDelegate : public UITextFieldDelegate, public UITextViewDelegate {};

// What the keyboard is asked for; stored, as a desktop keyboard has no kinds.
struct UITextInputTraits {
    UIKeyboardType keyboardType = UIKeyboardType::DEFAULT;
    UIReturnKeyType returnKeyType = UIReturnKeyType::DEFAULT;
    UITextAutocorrectionType autocorrectionType = UITextAutocorrectionType::DEFAULT;
    UITextAutocapitalizationType autocapitalizationType = UITextAutocapitalizationType::SENTENCES;
    bool secureTextEntry = false;
};

// One set of accessors over both kinds of text view.
class GEUITextInput {
public:
    virtual ~GEUITextInput() = default;
    virtual void geui_setDelegate(UITextInputDelegate* delegate) = 0;
    virtual std::string geui_text() const = 0;
    virtual void geui_setText(const std::string& text) = 0;
    // Empty, and setting does nothing, for a view without a placeholder.
    virtual std::string geui_placeholder() const = 0;
    virtual void geui_setPlaceholder(const std::string& placeholder) = 0;
    virtual Color4F geui_textColor() const = 0;
    virtual void geui_setTextColor(const Color4F& colour) = 0;
    virtual UIFont geui_font() const = 0;
    virtual void geui_setFont(const UIFont& font) = 0;
    virtual bool geui_secureTextEntry() const = 0;
    virtual void geui_setSecureTextEntry(bool secure) = 0;
};

// What the two kinds share: the text, its look, the traits, typing and the responder steps.
class UITextInputView : public UIView, public GEUITextInput {
public:
    ~UITextInputView() override;

    const std::string& text() const { return _text; }
    virtual void setText(const std::string& text);
    const Color4F& textColor() const { return _textColor; }
    void setTextColor(const Color4F& colour) { _textColor = colour; }
    const UIFont& font() const { return _font; }
    virtual void setFont(const UIFont& font) { _font = font; }
    UITextInputTraits& traits() { return _traits; }
    const UITextInputTraits& traits() const { return _traits; }
    NSRange selectedRange() const { return _selection; }
    // Clamped to the text.
    void setSelectedRange(NSRange range);

    // The rectangle the text is drawn in, and the one it is edited in.
    virtual Rect textRectForBounds(const Rect& bounds) const { return bounds; }
    virtual Rect editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Typing replaces the selection (the delegate may refuse); "\n" is the return key.
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    // A tap that ends inside starts editing.
    void touchEnded(const Vec2& point) override;

    // GEUITextInput
    std::string geui_text() const override { return _text; }
    void geui_setText(const std::string& text) override { setText(text); }
    Color4F geui_textColor() const override { return _textColor; }
    void geui_setTextColor(const Color4F& colour) override { setTextColor(colour); }
    UIFont geui_font() const override { return _font; }
    void geui_setFont(const UIFont& font) override { setFont(font); }
    bool geui_secureTextEntry() const override { return _traits.secureTextEntry; }
    void geui_setSecureTextEntry(bool secure) override { _traits.secureTextEntry = secure; }

protected:
    virtual bool askShouldBegin() = 0;
    virtual bool askShouldEnd() = 0;
    virtual bool askShouldChange(NSRange range, const std::string& replacement) = 0;
    virtual void didChange() = 0;
    // The return key; true when it is typed as a line break.
    virtual bool returnKey() = 0;
    void replace(NSRange range, const std::string& replacement);
    // The text as shown: bullets for secure entry.
    std::string shownText() const;
    void drawText(const std::string& text, const Color4F& colour, float alpha, bool centre, bool wrap);

private:
    std::string _text;
    Color4F _textColor = Color4F::BLACK;
    UIFont _font;
    UITextInputTraits _traits;
    NSRange _selection;
    Label* _label = nullptr;
};

enum class UIControlContentVerticalAlignment { TOP, CENTER, BOTTOM };
enum class UITextBorderStyle { NONE, LINE, BEZEL, ROUNDED_RECT };

class UITextField : public UITextInputView {
public:
    static UITextField* fieldWithFrame(const Rect& frame);
    const char* className() const override { return "UITextField"; }

    UITextFieldDelegate* delegate() const { return _delegate; }
    void setDelegate(UITextFieldDelegate* delegate) { _delegate = delegate; }
    const std::string& placeholder() const { return _placeholder; }
    void setPlaceholder(const std::string& placeholder) { _placeholder = placeholder; }
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return _vertical; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment a) { _vertical = a; }
    UITextBorderStyle borderStyle() const { return _border; }
    void setBorderStyle(UITextBorderStyle style) { _border = style; }
    // The editing-changed control event: runs after each change typed.
    void addEditingChangedTarget(std::function<void(UITextField*)> target);

    void geui_setDelegate(UITextInputDelegate* delegate) override { _delegate = delegate; }
    std::string geui_placeholder() const override { return _placeholder; }
    void geui_setPlaceholder(const std::string& placeholder) override { _placeholder = placeholder; }

protected:
    bool askShouldBegin() override;
    bool askShouldEnd() override;
    bool askShouldChange(NSRange range, const std::string& replacement) override;
    void didChange() override;
    bool returnKey() override;
    void drawContent(float alpha) override;

private:
    UITextFieldDelegate* _delegate = nullptr;
    std::string _placeholder;
    UIControlContentVerticalAlignment _vertical = UIControlContentVerticalAlignment::CENTER;
    UITextBorderStyle _border = UITextBorderStyle::NONE;
    std::vector<std::function<void(UITextField*)>> _editingChanged;
};

class UITextView : public UITextInputView {
public:
    static UITextView* textViewWithFrame(const Rect& frame);
    const char* className() const override { return "UITextView"; }

    UITextViewDelegate* delegate() const { return _delegate; }
    void setDelegate(UITextViewDelegate* delegate) { _delegate = delegate; }
    // Whether the view answers to placeholder / setPlaceholder (the platform's does not).
    virtual bool hasPlaceholder() const { return false; }
    virtual std::string placeholder() const { return std::string(); }
    virtual void setPlaceholder(const std::string&) {}

    void geui_setDelegate(UITextInputDelegate* delegate) override { _delegate = delegate; }
    std::string geui_placeholder() const override;
    void geui_setPlaceholder(const std::string& placeholder) override;

protected:
    bool askShouldBegin() override;
    bool askShouldEnd() override;
    bool askShouldChange(NSRange range, const std::string& replacement) override;
    void didChange() override;
    bool returnKey() override { return true; }
    void drawContent(float alpha) override;

private:
    UITextViewDelegate* _delegate = nullptr;
};

// The engine's single-line field: the text sits inside an inset that follows the GL view's
// scale (getScaleX x 5 / content scale factor).
class GEUISingleLineTextField : public UITextField {
public:
    static GEUISingleLineTextField* fieldWithFrame(const Rect& frame);
    const char* className() const override { return "GEUISingleLineTextField"; }
    Rect textRectForBounds(const Rect& bounds) const override;
};

// The engine's multi-line field, with a placeholder label that fades in while the text is
// empty and out once there is text (0.25 s on the frame clock).
class GEUIMultilineTextField : public UITextView {
public:
    static constexpr double kPlaceholderFadeSeconds = 0.25;

    static GEUIMultilineTextField* textViewWithFrame(const Rect& frame);
    ~GEUIMultilineTextField() override;
    const char* className() const override { return "GEUIMultilineTextField"; }
    Rect textRectForBounds(const Rect& bounds) const override;

    // Made on first use.
    UILabel* placeHolderLabel();
    bool hasPlaceholder() const override { return true; }
    std::string placeholder() const override;
    void setPlaceholder(const std::string& placeholder) override;
    void setText(const std::string& text) override;
    void setFont(const UIFont& font) override;
    // Fades the placeholder in or out as the text is empty or not.
    void textChanged();

    bool initWithFrame(const Rect& frame) override;

protected:
    void drawContent(float alpha) override;
    void layoutSubviews() override;

private:
    UILabel* _placeHolderLabel = nullptr;
};

// The inset of the engine's fields: the GL view's horizontal scale x 5 / its content scale
// factor; 0 without a GL view.
float textFieldInset();

}  // namespace ge2d
