/*
 * Stands in for a web view without rendering pages: web addresses go to the browser, file URLs are
 * only checked, and HTML or data is recorded and counted as loaded. Every load passes through
 * start(), which asks the delegate, keeps the history and hands the outcome to report() for
 * delivery on the engine thread. Reload, back and forward run start() again on a stored page
 * without adding to the history.
 */
#include "platform/UIWebView.h"

#include <sys/stat.h>

#include <new>

#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "core/files/FileUtils.h"
#include "core/files/PlatformPaths.h"
#include "core/services/PlatformServices.h"
#include "director/Application.h"
#include "director/Director.h"
#include "platform/WebURL.h"

namespace ge2d {

namespace {

bool openInBrowser(const std::string& url) {
    // When an application exists its answer is final; the platform host is asked only without one,
    // and with neither the result is false.
    if (Application* app = Application::getInstance()) return app->openURL(url);
    services::ApplicationHost* host = services::platform().application;
    return host && host->openURL(url);
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    // Directories and paths that cannot be examined count as no file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

UIWebView* UIWebView::webViewWithFrame(const Rect& frame) {
    auto* view = new (std::nothrow) UIWebView();
    if (!view) return nullptr;
    view->initWithFrame(frame);
    // The default background is transparent and would draw nothing, so an opaque light grey marks
    // the view's area.
    view->setBackgroundColor(Color4F(0.96f, 0.96f, 0.96f, 1.0f));
    view->autorelease();
    return view;
}

UIWebView::~UIWebView() = default;

void UIWebView::loadRequest(const std::string& url) {
    start(Load{Load::Kind::REQUEST, url, "", "", ""}, UIWebViewNavigationType::OTHER, true);
}

void UIWebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    start(Load{Load::Kind::HTML, baseURL, html, "text/html", "utf-8"}, UIWebViewNavigationType::OTHER, true);
}

void UIWebView::loadData(const std::string& data, const std::string& mimeType, const std::string& encoding,
                         const std::string& baseURL) {
    start(Load{Load::Kind::DATA, baseURL, data, mimeType, encoding}, UIWebViewNavigationType::OTHER, true);
}

void UIWebView::navigate(const std::string& url) {
    start(Load{Load::Kind::REQUEST, url, "", "", ""}, UIWebViewNavigationType::LINK_CLICKED, true);
}

bool UIWebView::start(const Load& load, UIWebViewNavigationType type, bool addToHistory) {
    // Only requests are put to the delegate, not HTML or data. A refusal returns before the load
    // is recorded or any result is queued.
    if (load.kind == Load::Kind::REQUEST && _delegate &&
        !_delegate->shouldStartLoadWithRequest(this, load.url, type)) {
        return false;
    }
    _loads.push_back(load);
    if (addToHistory) {
        // A new page drops the pages ahead of the current one: with A, B, C and _current 0,
        // loading D leaves A, D and _current 1. The empty check keeps resize() from adding a blank
        // first page.
        if (!_pages.empty()) _pages.resize(_current + 1);
        _pages.push_back(load);
        _current = _pages.size() - 1;
    }
    if (load.kind != Load::Kind::REQUEST) {
        report(load.url, true, std::string());
        return true;
    }
    std::string scheme = web::urlScheme(load.url);
    std::string reason;
    bool ok = false;
    if (scheme == "http" || scheme == "https") {
        // Success means only that the browser accepted the address, not that the page loaded.
        ok = openInBrowser(load.url);
        if (!ok) reason = "the browser did not open it";
    } else if (scheme == "file") {
        ok = loadFileURL(load.url, &reason);
    } else {
        reason = "unsupported scheme";
    }
    if (!ok) logMessage("WEBVIEW: cannot load \"%s\" (%s)", load.url.c_str(), reason.c_str());
    report(load.url, ok, reason);
    return ok;
}

bool UIWebView::loadFileURL(const std::string& url, std::string* reason) {
    std::string path;
    // The checks run in order and the first to fail sets the reason; on success the reason is left
    // untouched. The file's contents are not read.
    if (!web::filePathFromURL(url, &path)) {
        *reason = "not a local file URL";
        return false;
    }
    std::vector<std::string> folders{files::resourceRoot(), FileUtils::getInstance()->getWritablePath()};
    if (!web::isInsideFolders(path, folders)) {
        *reason = "outside the resource and writable folders";
        return false;
    }
    if (!isRegularFile(path)) {
        *reason = "no such file";
        return false;
    }
    return true;
}

void UIWebView::report(const std::string& url, bool finished, const std::string& reason) {
    // Without a director there is no scheduler to deliver through, so the delegate hears nothing.
    if (!Director::hasInstance()) return;
    // A view gone before the next frame hears nothing.
    std::weak_ptr<bool> alive = _alive;
    // Remembers the count at the time of the load; stopLoading() raises it, which makes results
    // still queued out of date.
    unsigned generation = _generation;
    Director::getInstance()->getScheduler()->performFunctionInEngineThread([this, alive, url, finished,
                                                                            reason, generation] {
        // Has to come before any member is read, because `this` is invalid once the view is gone.
        // The delegate is looked up at delivery, so one set in the meantime gets the call.
        if (alive.expired()) return;
        if (generation == _generation && _delegate) {
            if (finished) {
                _delegate->webViewDidFinishLoad(this, url);
            } else {
                _delegate->webViewDidFailLoadWithError(this, NSError{"WebKitErrorDomain", -1, url, reason});
            }
        }
    });
}

void UIWebView::stopLoading() {
    // Silences results not yet delivered; the load records, the history and a page already opened
    // in the browser stay as they are.
    ++_generation;
}

void UIWebView::reload() {
    if (_pages.empty()) return;
    // start() takes the page by reference into _pages; passing false keeps it from resizing that
    // list while the reference is in use.
    start(_pages[_current], UIWebViewNavigationType::RELOAD, false);
}

void UIWebView::goBack() {
    if (!canGoBack()) return;
    // Moved here because start() leaves _current alone when it does not add to the history.
    --_current;
    start(_pages[_current], UIWebViewNavigationType::BACK_FORWARD, false);
}

void UIWebView::goForward() {
    if (!canGoForward()) return;
    ++_current;
    start(_pages[_current], UIWebViewNavigationType::BACK_FORWARD, false);
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    // The script is recorded, not run, so the caller gets an empty string whatever it asks.
    _scripts.push_back(script);
    return std::string();
}

void UIWebView::drawContent(float alpha) {
    UIView::drawContent(alpha);
}

}  // namespace ge2d
