// The web view stand-in and its wrapper: base URLs of HTML and data, the navigation
// decision with a script scheme, where pages may be loaded from, and the finished and
// failed reports at the next frame.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/files/FileUtils.h"
#include "core/files/PlatformPaths.h"
#include "platform/UIWebViewWrapper.h"
#include "platform/WebURL.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "PlatformViewSupport.h"

namespace ge2d {
namespace {

class WebViewFixture : public test::PlatformViewTest {
protected:
    void SetUp() override {
        test::PlatformViewTest::SetUp();
        dir = test::scratchDir();
        // The space in the folder name makes every URL under the root depend on percent encoding.
        // The closing slash matters because paths are appended to root directly.
        root = dir + "res root/";
        std::filesystem::create_directories(root + "pages");
        std::ofstream(root + "pages/help.html") << "<p>help</p>";
        files::setResourceRoot(root);
        wrapper = UIWebViewWrapper::webViewWrapper();
        wrapper->retain();
        // Both callbacks write to members of the fixture, so the wrapper is released in TearDown
        // while they still exist.
        wrapper->setDidFinishLoading([this](const std::string& url) { finished.push_back(url); });
        wrapper->setDidFailLoading([this](const std::string& url) { failed.push_back(url); });
        log = std::make_unique<test::LogCapture>();
    }
    void TearDown() override {
        // The capture goes first, the reverse of SetUp, where it started last.
        log.reset();
        wrapper->release();
        files::setResourceRoot("");
        test::PlatformViewTest::TearDown();
    }
    bool logged(const std::string& text) const { return test::LogCapture::has(text); }

    std::string dir, root;
    UIWebViewWrapper* wrapper = nullptr;
    std::vector<std::string> finished, failed;
    std::unique_ptr<test::LogCapture> log;
};

using WebBaseURL = WebViewFixture;
using WebNavigation = WebViewFixture;
using WebLoads = WebViewFixture;

TEST_F(WebBaseURL, RelativeTextsGoUnderTheResourceRootAndThePathIsEncoded) {
    // The root's closing slash is cut off so that the expected values can add "/..." without
    // doubling it.
    const std::string encodedRoot = web::percentEncodePath(root.substr(0, root.size() - 1));
    // The expected values are built with the same encoder that is under test, so this makes sure
    // that it really encoded the space. Otherwise both sides could agree on an unencoded path.
    ASSERT_NE(encodedRoot.find("res%20root"), std::string::npos);
    const std::pair<std::string, std::string> cases[] = {
        {"my folder/page", encodedRoot + "/my%20folder/page/"},
        {"a  b", encodedRoot + "/a%20%20b/"},
        {"", encodedRoot + "/"},
        {"/abs/dir/", "/abs/dir/"},
        {"/abs dir", "/abs%20dir/"},
        {"/caf\xc3\xa9/#?%", "/caf%C3%A9/%23%3F%25/"},
    };
    // Text that starts with a slash stands alone, other text goes under the root, and a closing
    // slash is added only where it is missing. Encoding works byte by byte, so the two bytes of
    // the accented letter become %C3%A9; "#", "?" and "%" are encoded too, as they would otherwise
    // start a fragment, a query or an escape.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(web::baseURLFor(text, root), expected) << text;
    }
    // Through the wrapper: HTML and data are recorded with that base URL.
    wrapper->loadHTMLString("<b>hi</b>", "my folder/page");
    // This has to follow loadHTMLString, which made the web view; without one the data would be
    // dropped.
    wrapper->loadData("raw", "text/plain", "utf-8", "/abs/dir/");
    const auto& loads = wrapper->uiWebView()->loads();
    // Asserted and not just expected, because the entries are indexed right below.
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].url, encodedRoot + "/my%20folder/page/");
    EXPECT_EQ(loads[0].content, "<b>hi</b>");
    EXPECT_EQ(loads[1].url, "/abs/dir/");
    EXPECT_EQ(loads[1].mimeType, "text/plain");
}

TEST_F(WebBaseURL, DataBeforeTheWebViewExistsLoadsNothing) {
    // Nothing is queued for later either: the call leaves the wrapper without a web view.
    wrapper->loadData("raw", "text/plain", "utf-8", "x");
    EXPECT_EQ(wrapper->uiWebView(), nullptr);
}

TEST_F(WebNavigation, TheScriptSchemeGoesToTheCallbackAndOtherLinksToTheShouldStartFunction) {
    std::vector<std::string> scripts, asked;
    // The should-start function reads this through a reference, so each case sets its own answer
    // before asking.
    bool answer = true;
    struct Case {
        const char* url;
        bool withShouldStart;
        bool answer;
        bool allowed;
        bool toScript;
        bool toShouldStart;
    } cases[] = {
        {"kolva://buy?item=3&x=%20y", true, true, false, true, false},
        {"KOLVA:ping", true, true, false, true, false},
        {"https://example.com/a", true, false, false, false, true},
        {"https://example.com/b", true, true, true, false, true},
        {"kolvax://other", true, true, true, false, true},
        {"https://example.com/c", false, false, true, false, false},
    };
    wrapper->setJavascriptInterfaceScheme("kolva");
    wrapper->setOnJsCallback([&](const std::string& url) { scripts.push_back(url); });
    for (const Case& k : cases) {
        SCOPED_TRACE(k.url);
        scripts.clear();
        asked.clear();
        answer = k.answer;
        if (k.withShouldStart) {
            wrapper->setShouldStartLoading([&](const std::string& url) {
                asked.push_back(url);
                return answer;
            });
        } else {
            wrapper->setShouldStartLoading(nullptr);
        }
        // A script link goes to the callback and is refused, without asking the should-start
        // function even if it would say yes. For other links that function decides, and with none
        // set the answer is yes.
        EXPECT_EQ(wrapper->shouldStartLoadWithRequest(nullptr, k.url, UIWebViewNavigationType::LINK_CLICKED),
                  k.allowed);
        // The callback gets the complete URL as written, so the query in the first case arrives
        // with its %20 still encoded.
        EXPECT_EQ(scripts, k.toScript ? std::vector<std::string>{k.url} : std::vector<std::string>{});
        EXPECT_EQ(asked, k.toShouldStart ? std::vector<std::string>{k.url} : std::vector<std::string>{});
    }
    // A link the page follows asks the same way, and a refused one loads nothing.
    wrapper->setShouldStartLoading(nullptr);
    // The link needs a page to be followed from, and this load also makes the web view. It is the
    // one entry counted after the refused navigation.
    wrapper->loadHTMLString("<a>", "");
    wrapper->uiWebView()->navigate("kolva://tap");
    EXPECT_EQ(scripts.back(), "kolva://tap");
    EXPECT_EQ(wrapper->uiWebView()->loads().size(), 1u);
    // No callback: refused and reported to nobody.
    wrapper->setOnJsCallback(nullptr);
    EXPECT_FALSE(wrapper->shouldStartLoadWithRequest(nullptr, "kolva://x", UIWebViewNavigationType::OTHER));
}

TEST_F(WebLoads, EachLoadReportsAtTheNextFrame) {
    const std::string page = web::fileURLForPath(root + "pages/help.html");
    wrapper->loadUrl("https://example.com/news");
    // The request is logged during the call, while the finished report still waits for the frame.
    EXPECT_TRUE(logged("PLATFORM: open URL https://example.com/news"));
    EXPECT_TRUE(finished.empty());  // not before the next frame
    frames(1);
    EXPECT_EQ(finished, std::vector<std::string>{"https://example.com/news"});

    finished.clear();
    wrapper->loadFile("pages/help.html");
    // Started before the file's report has been delivered. Both are expected afterwards, in call
    // order, so a new load does not cancel a waiting one.
    wrapper->loadHTMLString("<i>x</i>", "/abs/");
    frames(1);
    EXPECT_EQ(finished, (std::vector<std::string>{page, "/abs/"}));
    EXPECT_TRUE(failed.empty());

    // Missing files, files outside the two folders, and other schemes fail with their URL.
    const std::string writable = FileUtils::getInstance()->getWritablePath();
    // The writable folder is the second place from which files may load. This page is the
    // counterpart to the refused ones below.
    std::ofstream(writable + "saved.html") << "<p>saved</p>";
    finished.clear();
    // The first is inside the root but does not exist. The second climbs two levels from pages and
    // ends up above the root, so a plain prefix comparison would let it in. Then come files
    // elsewhere, one with a host name, two unsupported schemes and a text with no scheme.
    const std::string refused[] = {
        web::fileURLForPath(root + "pages/missing.html"),
        web::fileURLForPath(root + "pages/../../outside.html"),
        "file:///etc/hostname",
        "file://otherhost/etc/hostname",
        "ftp://example.com/file",
        "javascript:alert(1)",
        "no scheme at all",
    };
    // All the loads wait for the same frame, so the failed list also proves that reports keep the
    // order of the calls.
    for (const std::string& url : refused) wrapper->loadUrl(url);
    // A valid load behind the failures shows that they do not hold it up and that it goes to the
    // other callback.
    wrapper->loadUrl(web::fileURLForPath(writable + "saved.html"));
    frames(1);
    EXPECT_EQ(failed, std::vector<std::string>(std::begin(refused), std::end(refused)));
    EXPECT_EQ(finished, std::vector<std::string>{web::fileURLForPath(writable + "saved.html")});
    EXPECT_TRUE(logged("WEBVIEW: cannot load \"ftp://example.com/file\" (unsupported scheme)"));
    EXPECT_TRUE(logged("outside the resource and writable folders"));
}

TEST_F(WebLoads, ScriptIsRecordedHistoryMovesAndStopDropsTheReport) {
    wrapper->evaluateJS("document.title");
    // The script is only recorded, and the call made the web view without any page being loaded.
    EXPECT_EQ(wrapper->uiWebView()->scripts(), std::vector<std::string>{"document.title"});
    wrapper->loadHTMLString("one", "/1/");
    wrapper->loadHTMLString("two", "/2/");
    EXPECT_TRUE(wrapper->canGoBack());
    EXPECT_FALSE(wrapper->canGoForward());
    // From the second of two pages this moves to the first, which opens the way forward and makes
    // "one" the latest content.
    wrapper->goBack();
    EXPECT_TRUE(wrapper->canGoForward());
    EXPECT_EQ(wrapper->uiWebView()->loads().back().content, "one");
    // No frame has run since the first load, so this has to drop every report still waiting,
    // including those of the two pages and the step back.
    wrapper->stopLoading();
    frames(1);
    EXPECT_TRUE(finished.empty());
    // Reloading takes the current place in the history, so the report names /1/ and not /2/, the
    // page loaded last.
    wrapper->reload();
    frames(1);
    EXPECT_EQ(finished, std::vector<std::string>{"/1/"});

    // The view sits on the GL view and takes its frame once.
    EXPECT_EQ(wrapper->uiWebView()->superview(), view()->rootView());
    wrapper->setFrameWithX(10, 20, 200, 100);
    EXPECT_TRUE(wrapper->uiWebView()->frame().equals(Rect(10, 20, 200, 100)));
    wrapper->setVisible(false);
    EXPECT_TRUE(wrapper->uiWebView()->isHidden());
}

}  // namespace
}  // namespace ge2d
