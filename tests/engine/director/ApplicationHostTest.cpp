// The application object hands its platform work to the registered application host, and
// copes without one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/services/PlatformServices.h"
#include "director/Application.h"

namespace ge2d {
namespace {

// Records the calls in order as text. Its startMainLoop returns at once, which lets run() come
// back to the test, and its language answers differ from the English fallback, so they can only
// have come from this host.
class ProbeHost : public services::ApplicationHost {
public:
    void startMainLoop() override { calls.push_back("start"); }
    void setAnimationInterval(double seconds) override {
        // std::to_string prints six decimals, so 0.5 is recorded as "0.500000".
        calls.push_back("interval " + std::to_string(seconds));
    }
    LanguageType getCurrentLanguage() override { return LanguageType::KOREAN; }
    std::string getCurrentLanguageCode() override { return "kor"; }
    bool openURL(const std::string& url) override {
        calls.push_back("open " + url);
        return true;
    }
    std::vector<std::string> calls;
};

// The test sets `succeed` to choose how the launch ends, and reads `launches` to see how often it
// was tried.
class LaunchApp : public Application {
public:
    bool applicationDidFinishLaunching() override {
        ++launches;
        return succeed;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    bool succeed = true;
    int launches = 0;
};

class ApplicationHostFixture : public ::testing::Test {
protected:
    // The registration outlives a test while the ProbeHost is a local of the test body, so the
    // saved set is put back to keep later code from reaching a destroyed host.
    void SetUp() override { _saved = services::platform(); }
    void TearDown() override { services::registerPlatform(_saved); }

private:
    services::PlatformServices _saved;
};

using ApplicationHostUse = ApplicationHostFixture;

TEST_F(ApplicationHostUse, PlatformWorkGoesToTheRegisteredHost) {
    ProbeHost host;
    services::registerPlatform({&host, nullptr, nullptr});
    LaunchApp app;
    app.succeed = false;
    // A failed launch still returns 0; only the missing "start" call tells it apart from a
    // successful one.
    EXPECT_EQ(app.run(), 0);
    EXPECT_TRUE(host.calls.empty()) << "a failed launch starts no frame driver";
    app.succeed = true;
    EXPECT_EQ(app.run(), 0);
    app.setAnimationInterval(0.5f);
    EXPECT_TRUE(app.openURL("https://example.org/x"));
    EXPECT_FALSE(app.openURL("file:///etc/passwd")) << "refused before it reaches the platform";
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"start", "interval 0.500000", "open https://example.org/x"}));
    EXPECT_EQ(app.getCurrentLanguage(), LanguageType::KOREAN);
    // The host answers "kor", of which the first two letters are kept.
    EXPECT_STREQ(app.getCurrentLanguageCode(), "ko") << "two letters at most";
}

TEST_F(ApplicationHostUse, WithoutAPlatformOnlyTheLaunchRuns) {
    // An empty set holds no host: the launch still runs, opening a URL fails, and the language
    // falls back to English.
    services::registerPlatform({});
    LaunchApp app;
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(app.launches, 1);
    EXPECT_FALSE(app.openURL("https://example.org/x"));
    EXPECT_EQ(app.getCurrentLanguage(), LanguageType::ENGLISH);
    EXPECT_STREQ(app.getCurrentLanguageCode(), "en");
}

}  // namespace
}  // namespace ge2d
