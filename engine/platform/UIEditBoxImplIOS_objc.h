#pragma once
// UIEditBoxImplIOS_objc: the controller between an engine text-entry widget and the one
// platform text view it owns (a GEUIMultilineTextField or a GEUISingleLineTextField). It
// relays the widget's settings to the view, enforces the widget's length limit while the
// user types, and reports editing back through the widget's forwarders.
//
// Input modes: 0 any text on several lines; 1 e-mail; 2 number; 3 phone; 4 URL; 5 decimal;
// others a single line with the default keyboard. Input flags: 0 password; 1 no
// autocorrection; 2 capitalise words; 3 sentences; 4 all characters. Return kinds: 1 done,
// 2 send, 3 search, 4 go, others default.

#include <memory>
#include <string>

#include "core/base/Ref.h"
#include "platform/UITextInputViews.h"

namespace ge2d {

namespace ui {
class EditBoxImpl;
}

class UIEditBoxImplIOS_objc : public Ref, public UITextInputDelegate {
public:
    // initWithFrame:editBox: a multi-line view, input flag 4, return kind 0. Autoreleased.
    static UIEditBoxImplIOS_objc* create(const Rect& frame, ui::EditBoxImpl* editBox);
    ~UIEditBoxImplIOS_objc() override;

    // --- the text view ---------------------------------------------------------------------
    UITextInputView* textInput() const { return _textInput; }
    // Installs a new view, carrying over the old one's text, colour, placeholder and font;
    // the old view resigns, leaves its superview and is released. Null removes the view.
    void setTextInput(UITextInputView* view);
    void createSingleLineTextField();
    void createMultiLineTextField();

    // --- settings ---------------------------------------------------------------------------
    void setInputMode(int mode);
    void setInputFlag(int flag);
    void setReturnType(int returnType);
    void setKeyboardType(UIKeyboardType type);
    void setText(const std::string& text);
    // The view's text, or the empty text.
    std::string text() const;
    void setPlaceHolder(const std::string& placeholder);
    void setFont(const UIFont& font);
    void setTextColor(const Color4F& colour);
    std::string getDefaultFontName() const;
    void setVisible(bool visible);
    void setPosition(const Vec2& origin);
    void setContentSize(const Size& size);

    // --- keyboard ---------------------------------------------------------------------------
    // Puts the view on the GL view and makes it first responder.
    void openKeyboard();
    // The view resigns and leaves the GL view.
    void closeKeyboard();
    void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
    void animationSelector();

    // --- accessors ---------------------------------------------------------------------------
    ui::EditBoxImpl* editBox() const { return _editBox; }
    void setEditBox(ui::EditBoxImpl* editBox) { _editBox = editBox; }
    const Rect& frameRect() const { return _frameRect; }
    void setFrameRect(const Rect& rect) { _frameRect = rect; }
    int dataInputMode() const { return _dataInputMode; }
    void setDataInputMode(int mode) { _dataInputMode = mode; }
    int keyboardReturnType() const { return _keyboardReturnType; }
    void setKeyboardReturnType(int kind) { _keyboardReturnType = kind; }
    bool isEditState() const { return _editState; }

    // --- the views' delegate ---------------------------------------------------------------------
    bool textFieldShouldBeginEditing(UITextField* field) override;
    bool textFieldShouldEndEditing(UITextField* field) override;
    bool textFieldShouldChangeCharacters(UITextField* field, NSRange range, const std::string& text) override;
    bool textFieldShouldReturn(UITextField* field) override;
    bool textViewShouldBeginEditing(UITextView* view) override;
    bool textViewShouldEndEditing(UITextView* view) override;
    bool textViewShouldChangeText(UITextView* view, NSRange range, const std::string& text) override;
    void textViewDidChange(UITextView* view) override;
    // The single-line field's editing-changed event and the text view's change.
    void textChanged(UITextInputView* view);

private:
    UIEditBoxImplIOS_objc() = default;
    bool shouldBeginEditing();
    bool shouldEndEditing(bool isTextView);
    bool shouldChange(const std::string& current, NSRange range, const std::string& replacement) const;

    bool _editState = false;
    int _dataInputMode = 4;
    int _keyboardReturnType = 0;
    UITextInputView* _textInput = nullptr;
    ui::EditBoxImpl* _editBox = nullptr;
    Rect _frameRect;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace ge2d
