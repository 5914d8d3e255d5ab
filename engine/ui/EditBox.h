#pragma once
// What the platform's text-entry controller needs of an engine text-entry widget: its
// delegate, and of the widget's implementation its length limit, its stored text and its
// steps at the end of editing. The engine has no such widget of its own; a widget that
// wants a platform text field implements these, and the controller reports to it through
// the three forwarders below.

#include <string>

namespace ge2d::ui {

class EditBox;

class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox*) {}
    virtual void editBoxEditingDidEnd(EditBox*) {}
    virtual void editBoxTextChanged(EditBox*, const std::string&) {}
    virtual void editBoxReturn(EditBox*) = 0;
};

class EditBox {
public:
    virtual ~EditBox() = default;
    virtual EditBoxDelegate* getDelegate() const = 0;
};

class EditBoxImpl {
public:
    virtual ~EditBoxImpl() = default;
    // Characters allowed; negative for no limit.
    virtual int getMaxLength() const = 0;
    // Keeps the text as the widget's own.
    virtual void storeText(const std::string& text) = 0;
    // Redraws the widget's text while the platform field is not shown.
    virtual void refreshInactiveText() = 0;
    // The widget this implementation belongs to, or null.
    virtual EditBox* getEditBox() const = 0;
    // The widget's own step once editing has ended.
    virtual void editBoxEditingDidEnd(const std::string& text) = 0;
};

// Editing began: the delegate hears it.
void editBoxEditingDidBegin(EditBoxImpl* impl);
// Editing ended: the text is stored and drawn, the delegate hears "ended" then "return",
// then the widget's own end step runs.
void editBoxEditingDidEnd(EditBoxImpl* impl, const std::string& text);
// The text changed: it is stored and the delegate hears it.
void editBoxEditingChanged(EditBoxImpl* impl, const std::string& text);

}  // namespace ge2d::ui
