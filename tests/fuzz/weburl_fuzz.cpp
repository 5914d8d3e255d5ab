// Fuzz target for outside text reaching the platform views: a URL a page or caller hands
// the web view (its scheme, the file path it names, where that path lies, the base URL made
// from it, the navigation decision with a script scheme) and text typed into a text field
// with a length limit.

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/AutoreleasePool.h"
#include "platform/UIEditBoxImplIOS_objc.h"
#include "platform/UITextInputViews.h"
#include "platform/UIWebViewWrapper.h"
#include "platform/WebURL.h"
#include "ui/EditBox.h"

namespace {

class LimitedBox : public ge2d::ui::EditBox, public ge2d::ui::EditBoxImpl, public ge2d::ui::EditBoxDelegate {
public:
    ge2d::ui::EditBoxDelegate* getDelegate() const override { return const_cast<LimitedBox*>(this); }
    int getMaxLength() const override { return 7; }
    void storeText(const std::string& text) override { stored = text; }
    void refreshInactiveText() override {}
    ge2d::ui::EditBox* getEditBox() const override { return const_cast<LimitedBox*>(this); }
    void editBoxEditingDidEnd(const std::string&) override {}
    void editBoxEditingDidEnd(ge2d::ui::EditBox*) override {}
    void editBoxReturn(ge2d::ui::EditBox*) override {}
    std::string stored;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ge2d;
    const std::string text(reinterpret_cast<const char*>(data), size);

    volatile size_t sink = web::urlScheme(text).size() + web::percentEncodePath(text).size() +
                           web::baseURLFor(text, "/res root/").size();
    std::string decoded, path;
    if (web::percentDecode(text, &decoded)) sink = sink + decoded.size();
    if (web::filePathFromURL(text, &path)) {
        sink = sink + web::isInsideFolders(path, {"/nonexistent-fuzz-root/"});
    }

    UIWebViewWrapper* wrapper = UIWebViewWrapper::webViewWrapper();
    wrapper->setJavascriptInterfaceScheme(size > 0 && data[0] < 0x80 ? text.substr(0, size % 8) : "kolva");
    std::vector<std::string> heard;
    wrapper->setOnJsCallback([&heard](const std::string& url) { heard.push_back(url); });
    wrapper->setShouldStartLoading([](const std::string& url) { return url.size() % 2 == 0; });
    sink = sink + wrapper->shouldStartLoadWithRequest(nullptr, text, UIWebViewNavigationType::LINK_CLICKED);

    // Typed in pieces as a keyboard would, then deleted: the limit holds and the text stays
    // well-formed UTF-8 whatever arrives.
    LimitedBox box;
    UIEditBoxImplIOS_objc* controller = UIEditBoxImplIOS_objc::create(Rect(0, 0, 100, 30), &box);
    controller->setInputMode(1);
    UITextInputView* field = controller->textInput();
    for (size_t at = 0; at < text.size(); at += 3) field->insertText(text.substr(at, 3));
    field->insertText(text);
    if (utf8CharacterCount(field->text()) > 7) __builtin_trap();
    for (int i = 0; i < 3; ++i) field->deleteBackward();
    controller->setInputMode(0);
    controller->textInput()->setText(text);
    controller->textChanged(controller->textInput());
    if (utf8CharacterCount(controller->text()) > 7) __builtin_trap();
    sink = sink + heard.size() + box.stored.size();
    (void)sink;
    // The controller and wrapper were autoreleased: end them before the box goes.
    PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
