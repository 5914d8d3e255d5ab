// The community service at launch: started only on a simplified-Chinese device, with its
// "gamestart" notification preloaded at start-up, notifications off while the logo plays and
// on again after it, and the notification shown by the logo's last step.

#include <cstdlib>

#include "AppSession.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/zuCommunity.h"

namespace kolva::test {
namespace {

class CommunityLaunch : public AppSession, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        AppSession::SetUp();
        if (HasFatalFailure()) return;
        const char* saved = std::getenv("KOLVA_LANGUAGE");
        if (saved) savedLanguage = saved;
        setenv("KOLVA_LANGUAGE", GetParam(), 1);
        zuCommunity::DestroyInstance();
        ScreenRoutes::Get() = ScreenRoutes{};
        ScreenRoutes::Get().openMainMenu = [this](bool) { ++menus; };
    }
    void TearDown() override {
        AppSession::TearDown();
        ScreenRoutes::Get() = ScreenRoutes{};
        if (savedLanguage.empty())
            unsetenv("KOLVA_LANGUAGE");
        else
            setenv("KOLVA_LANGUAGE", savedLanguage.c_str(), 1);
    }
    std::string savedLanguage;
    int menus = 0;
};

TEST_P(CommunityLaunch, StartsOnAChineseDeviceOnlyAndShowsGameStartAfterTheLogo) {
    const bool chinese = std::string(GetParam()).rfind("zh_CN", 0) == 0;
    launchGame(runSettings(false));
    ge2d::FileUtils::getInstance()->setWritablePath(dir);
    const std::vector<std::string>& journal = zuCommunity::GetInstance()->GetJournal();
    std::vector<std::string> expected = {"request gamestart", "notifications off"};
    if (chinese) expected.push_back("start");
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(zuCommunity::GetInstance()->IsStarted(), chinese);
    EXPECT_FALSE(zuCommunity::GetInstance()->IsNotificationEnabled()) << "off while the logo plays";

    ASSERT_TRUE(framesUntil([&] { return menus > 0; }, 400)) << "the logo never handed over";
    frames(2);
    expected.push_back("notifications on");
    expected.push_back("show gamestart");
    EXPECT_EQ(journal, expected);
}

INSTANTIATE_TEST_SUITE_P(Languages, CommunityLaunch, ::testing::Values("zh_CN.UTF-8", "en_GB.UTF-8"));

}  // namespace
}  // namespace kolva::test
