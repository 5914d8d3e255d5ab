/*
 * Passes a widget's calls on to one UIWebView and hands that view's delegate calls back through
 * the stored callbacks. The view is made late: setupWebView runs at the start of most loads, of
 * script evaluation and of the scale setting, and each run also tries again to put an unattached
 * view on the GL view. Calls that only steer an existing view do nothing before there is one.
 * Local paths and base URLs are turned into encoded text here, before the view sees them.
 */
#include "platform/UIWebViewWrapper.h"

#include <new>

#include "core/files/PlatformPaths.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "platform/GEEAGLView.h"
#include "platform/WebURL.h"

namespace ge2d {

UIWebViewWrapper* UIWebViewWrapper::webViewWrapper() {
    auto* wrapper = new (std::nothrow) UIWebViewWrapper();
    if (!wrapper) return nullptr;
    wrapper->autorelease();
    return wrapper;
}

UIWebViewWrapper::~UIWebViewWrapper() {
    // The delegate goes first: if anything else still holds a reference, the view outlives this
    // wrapper and must not call back into it.
    if (!_uiWebView) return;
    _uiWebView->setDelegate(nullptr);
    _uiWebView->removeFromSuperview();
    _uiWebView->release();
}

void UIWebViewWrapper::setupWebView() {
    if (!_uiWebView) {
        _uiWebView = UIWebView::webViewWithFrame(Rect::ZERO);
        // This reference is the wrapper's own and is given back in the destructor.
        _uiWebView->retain();
        _uiWebView->setDelegate(this);
    }
    // With no director or GL view yet, the web view stays unattached until a later call runs
    // setupWebView again.
    if (_uiWebView->superview() || !Director::hasInstance()) return;
    GLView* glView = Director::getInstance()->getOpenGLView();
    if (auto* gl = glView ? static_cast<GEEAGLView*>(glView->getEAGLView()) : nullptr)
        gl->addSubview(_uiWebView);
}

void UIWebViewWrapper::setVisible(bool visible) {
    if (_uiWebView) _uiWebView->setHidden(!visible);
}

void UIWebViewWrapper::setFrameWithX(float x, float y, float width, float height) {
    if (!_uiWebView) setupWebView();
    Rect frame(x, y, width, height);
    if (!_uiWebView->frame().equals(frame)) _uiWebView->setFrame(frame);
}

void UIWebViewWrapper::loadData(const std::string& data, const std::string& mimeType,
                                const std::string& encoding, const std::string& baseURL) {
    if (_uiWebView)
        _uiWebView->loadData(data, mimeType, encoding, web::baseURLFor(baseURL, files::resourceRoot()));
}

void UIWebViewWrapper::loadHTMLString(const std::string& html, const std::string& baseURL) {
    setupWebView();
    _uiWebView->loadHTMLString(html, web::baseURLFor(baseURL, files::resourceRoot()));
}

void UIWebViewWrapper::loadUrl(const std::string& url) {
    setupWebView();
    _uiWebView->loadRequest(url);
}

void UIWebViewWrapper::loadFile(const std::string& path) {
    setupWebView();
    std::string absolute = path;
    // Root and path are joined with no slash added, so the root has to end in one: "/game/" and
    // "help/a.html" give "/game/help/a.html".
    if (absolute.empty() || absolute[0] != '/') absolute = files::resourceRoot() + path;
    // Encoding keeps a '?' or '#' in a file name part of the path; left bare, it would start a
    // query or fragment.
    _uiWebView->loadRequest(web::fileURLForPath(absolute));
}

void UIWebViewWrapper::stopLoading() {
    if (_uiWebView) _uiWebView->stopLoading();
}

void UIWebViewWrapper::reload() {
    if (_uiWebView) _uiWebView->reload();
}

bool UIWebViewWrapper::canGoBack() const {
    return _uiWebView && _uiWebView->canGoBack();
}

bool UIWebViewWrapper::canGoForward() const {
    return _uiWebView && _uiWebView->canGoForward();
}

void UIWebViewWrapper::goBack() {
    if (_uiWebView) _uiWebView->goBack();
}

void UIWebViewWrapper::goForward() {
    if (_uiWebView) _uiWebView->goForward();
}

void UIWebViewWrapper::evaluateJS(const std::string& script) {
    setupWebView();
    _uiWebView->stringByEvaluatingJavaScriptFromString(script);
}

void UIWebViewWrapper::setScalesPageToFit(bool on) {
    setupWebView();
    _uiWebView->setScalesPageToFit(on);
}

// --- navigation ---------------------------------------------------------------------------------

bool UIWebViewWrapper::shouldStartLoadWithRequest(UIWebView*, const std::string& url,
                                                  UIWebViewNavigationType) {
    std::string scheme = web::urlScheme(url);
    // The colon makes the bare name parse as a URL's scheme, which also lowers its case: "MyJs"
    // set here matches a navigation to "myjs:run".
    if (!_jsScheme.empty() && scheme == web::urlScheme(_jsScheme + ":")) {
        if (_onJsCallback) _onJsCallback(url);
        return false;
    }
    // A load with no URL goes ahead without the callback being asked.
    if (_shouldStartLoading && !url.empty()) return _shouldStartLoading(url);
    return true;
}

void UIWebViewWrapper::webViewDidFinishLoad(UIWebView*, const std::string& url) {
    if (_didFinishLoading) _didFinishLoading(url);
}

void UIWebViewWrapper::webViewDidFailLoadWithError(UIWebView*, const NSError& error) {
    if (!error.failingURL.empty() && _didFailLoading) _didFailLoading(error.failingURL);
}

}  // namespace ge2d
