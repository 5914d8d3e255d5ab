#pragma once
// UIWebView: a web view over the GL view, without an HTML engine. It keeps the history of
// what it was asked to load and reports each load, at the next frame, to its delegate:
//   - http and https addresses go to the system browser (Application::openURL; headless a
//     log line) and report finished;
//   - file URLs load only from the resource root or the writable folder and when the file
//     exists, else report failed;
//   - HTML text and data are recorded and report finished with their base URL;
//   - every other scheme reports failed.
// Script is recorded and runs nothing. navigate() stands for a link the page follows: it
// asks the delegate first, as every load does. The view draws as an empty panel.

#include <memory>
#include <string>
#include <vector>

#include "platform/UIView.h"

namespace ge2d {

class UIWebView;

enum class UIWebViewNavigationType {
    LINK_CLICKED,
    FORM_SUBMITTED,
    BACK_FORWARD,
    RELOAD,
    FORM_RESUBMITTED,
    OTHER
};

struct NSError {
    std::string domain;
    int code = 0;
    std::string failingURL;  // empty when the error carries none
    std::string reason;
};

class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    virtual bool shouldStartLoadWithRequest(UIWebView*, const std::string&, UIWebViewNavigationType) {
        return true;
    }
    virtual void webViewDidFinishLoad(UIWebView*, const std::string&) {}
    virtual void webViewDidFailLoadWithError(UIWebView*, const NSError&) {}
};

class UIWebView : public UIView {
public:
    struct Load {
        enum class Kind { REQUEST, HTML, DATA };
        Kind kind = Kind::REQUEST;
        std::string url;  // the request's URL, or the base URL of HTML and data
        std::string content;
        std::string mimeType;
        std::string encoding;
    };

    static UIWebView* webViewWithFrame(const Rect& frame);
    ~UIWebView() override;
    const char* className() const override { return "UIWebView"; }

    UIWebViewDelegate* delegate() const { return _delegate; }
    void setDelegate(UIWebViewDelegate* delegate) { _delegate = delegate; }

    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void loadData(const std::string& data, const std::string& mimeType, const std::string& encoding,
                  const std::string& baseURL);
    // A link the page follows.
    void navigate(const std::string& url);
    // Drops the reports not yet delivered.
    void stopLoading();
    void reload();
    bool canGoBack() const { return _current > 0; }
    bool canGoForward() const { return _current + 1 < _pages.size(); }
    void goBack();
    void goForward();
    // Recorded; answers the empty text.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    bool scalesPageToFit() const { return _scalesPageToFit; }
    void setScalesPageToFit(bool on) { _scalesPageToFit = on; }

    // Every load asked for and allowed, oldest first; the scripts evaluated.
    const std::vector<Load>& loads() const { return _loads; }
    const std::vector<std::string>& scripts() const { return _scripts; }

protected:
    void drawContent(float alpha) override;

private:
    bool start(const Load& load, UIWebViewNavigationType type, bool addToHistory);
    void report(const std::string& url, bool finished, const std::string& reason);
    bool loadFileURL(const std::string& url, std::string* reason);

    UIWebViewDelegate* _delegate = nullptr;
    std::vector<Load> _loads;
    std::vector<Load> _pages;  // the history that back and forward move through
    size_t _current = 0;
    std::vector<std::string> _scripts;
    bool _scalesPageToFit = false;
    unsigned _generation = 0;
    std::shared_ptr<bool> _alive =
        std::make_shared<bool>(true);  // bumped by stopLoading: older reports are dropped
};

}  // namespace ge2d
