#pragma once
// UIWebViewWrapper: the platform half of a web-view widget. It owns one UIWebView on the
// GL view, loads into it and reports navigation through four functions. A navigation to
// the script scheme never loads: its whole URL goes, as data, to the script callback.

#include <functional>
#include <string>

#include "core/base/Ref.h"
#include "platform/UIWebView.h"

namespace ge2d {

class UIWebViewWrapper : public Ref, public UIWebViewDelegate {
public:
    using ShouldStartLoading = std::function<bool(const std::string& url)>;
    using UrlCallback = std::function<void(const std::string& url)>;

    // Autoreleased; no web view yet.
    static UIWebViewWrapper* webViewWrapper();
    ~UIWebViewWrapper() override;

    UIWebView* uiWebView() const { return _uiWebView; }
    const std::string& jsScheme() const { return _jsScheme; }

    const ShouldStartLoading& shouldStartLoading() const { return _shouldStartLoading; }
    void setShouldStartLoading(ShouldStartLoading f) { _shouldStartLoading = std::move(f); }
    const UrlCallback& didFinishLoading() const { return _didFinishLoading; }
    void setDidFinishLoading(UrlCallback f) { _didFinishLoading = std::move(f); }
    const UrlCallback& didFailLoading() const { return _didFailLoading; }
    void setDidFailLoading(UrlCallback f) { _didFailLoading = std::move(f); }
    const UrlCallback& onJsCallback() const { return _onJsCallback; }
    void setOnJsCallback(UrlCallback f) { _onJsCallback = std::move(f); }

    // Makes the web view once and puts it on the GL view while it has no superview.
    void setupWebView();
    void setVisible(bool visible);
    void setFrameWithX(float x, float y, float width, float height);
    void setJavascriptInterfaceScheme(const std::string& scheme) { _jsScheme = scheme; }
    // Does not make the web view: before one exists this loads nothing.
    void loadData(const std::string& data, const std::string& mimeType, const std::string& encoding,
                  const std::string& baseURL);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadUrl(const std::string& url);
    // A file URL of the path (a relative path is taken from the resource root).
    void loadFile(const std::string& path);
    void stopLoading();
    void reload();
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    void evaluateJS(const std::string& script);
    void setScalesPageToFit(bool on);

    // UIWebViewDelegate
    bool shouldStartLoadWithRequest(UIWebView* view, const std::string& url,
                                    UIWebViewNavigationType type) override;
    void webViewDidFinishLoad(UIWebView* view, const std::string& url) override;
    void webViewDidFailLoadWithError(UIWebView* view, const NSError& error) override;

private:
    UIWebViewWrapper() = default;

    UIWebView* _uiWebView = nullptr;
    std::string _jsScheme;
    ShouldStartLoading _shouldStartLoading;
    UrlCallback _didFinishLoading;
    UrlCallback _didFailLoading;
    UrlCallback _onJsCallback;
};

}  // namespace ge2d
