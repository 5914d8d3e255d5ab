/*
 * Relays a platform text field's begin, change and end events to the widget's implementation and,
 * when there is one, its delegate.
 */
#include "ui/EditBox.h"

namespace ge2d::ui {

namespace {

EditBoxDelegate* delegateOf(EditBoxImpl* impl) {
    EditBox* box = impl->getEditBox();
    return box ? box->getDelegate() : nullptr;
}

}  // namespace

void editBoxEditingDidBegin(EditBoxImpl* impl) {
    if (EditBoxDelegate* delegate = delegateOf(impl)) delegate->editBoxEditingDidBegin(impl->getEditBox());
}

void editBoxEditingDidEnd(EditBoxImpl* impl, const std::string& text) {
    impl->storeText(text);
    impl->refreshInactiveText();
    if (EditBoxDelegate* delegate = delegateOf(impl)) {
        delegate->editBoxEditingDidEnd(impl->getEditBox());
        delegate->editBoxReturn(impl->getEditBox());
    }
    // The owner is asked for again, since a delegate callback may have detached it; impl itself
    // must outlive those callbacks.
    if (impl->getEditBox()) impl->editBoxEditingDidEnd(text);
}

void editBoxEditingChanged(EditBoxImpl* impl, const std::string& text) {
    impl->storeText(text);
    if (EditBoxDelegate* delegate = delegateOf(impl)) delegate->editBoxTextChanged(impl->getEditBox(), text);
}

}  // namespace ge2d::ui
