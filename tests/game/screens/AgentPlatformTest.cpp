// The platform glue beside adverts: the rating prompt and its answers, the review page and
// the fan page through the application's URL opener, and the community window.

#include "director/Application.h"
#include "game/data/GameData.h"
#include "game/data/ProfileLayout.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/screens/ScreenFixture.h"
#include "game/screens/MainScene.h"
#include "game/screens/SettingLayer.h"
#include "platform/Device.h"

namespace screen_test {
namespace {

// An application that records the addresses it is asked to open.
class RecordingApp : public ge2d::Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    bool openURL(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    std::vector<std::string> urls;
};

class AgentPlatformTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (HasFatalFailure()) return;
        // The real score report, message box (still recorded) and rating prompt.
        ShellServices::Get().reportScore = nullptr;
        services.messageBox = [record = services.messageBox,
                               platform = GameDataServices::Defaults().messageBox](
                                  const std::string& m, const std::string& t, const std::string& b0,
                                  const std::string& b1, const std::function<void(int)>& answer) {
            record(m, t, b0, b1, answer);
            platform(m, t, b0, b1, answer);
        };
        data->SetServices(services);
        data->SetShowRatePrompt(zuAgent::ShowRatePrompt);
        settings.reviewUrl = "https://store.example/kolva/review";
        settings.fanpageUrl = "https://fans.example/kolva";
        zuAgent::SetSettings(settings);
        ge2d::clearMessageBoxJournal();
        ge2d::setMessageBoxAnswer(-1);
    }
    void TearDown() override {
        ge2d::setMessageBoxAnswer(-1);
        ge2d::clearMessageBoxJournal();
        zuAgent::SetSettings(kolva::GameSettings{});
        zuCommunity::DestroyInstance();
        ScreenTest::TearDown();
    }
    char ratedByteOnDisk() const { return profileOnDisk()[profile::kRated]; }

    kolva::GameSettings settings;
    RecordingApp app;
};

TEST_F(AgentPlatformTest, ThePromptAsksWithItsTextsAndOnlyRatePaysOff) {
    ASSERT_TRUE(data->IsUnrated());
    // Unanswered (headless, no answer given): only the journal and the log.
    zuAgent::ShowRatePrompt();
    ASSERT_EQ(ge2d::messageBoxJournal().size(), 1u);
    const ge2d::MessageBoxRecord& box = ge2d::messageBoxJournal()[0];
    EXPECT_EQ(box.title, data->GetText("praise_title"));
    EXPECT_EQ(box.message, data->GetText("praise_msg"));
    EXPECT_EQ(box.buttons,
              (std::vector<std::string>{data->GetText("praise_no"), data->GetText("praise_ok")}));
    EXPECT_NE(box.title, "praise_title") << "the language table lacks the prompt's texts";

    // "Not now": nothing opens, the game stays unrated and may ask again.
    ge2d::setMessageBoxAnswer(0);
    zuAgent::ShowRatePrompt();
    EXPECT_TRUE(app.urls.empty());
    EXPECT_TRUE(data->IsUnrated());

    // "Rate it": the review page of the settings, and rated on disk.
    ge2d::setMessageBoxAnswer(1);
    zuAgent::ShowRatePrompt();
    EXPECT_EQ(app.urls, std::vector<std::string>{settings.reviewUrl});
    EXPECT_FALSE(data->IsUnrated());
    EXPECT_EQ(ratedByteOnDisk(), 'o');
}

TEST_F(AgentPlatformTest, ThreeStarsOnMapNineReachThePromptUntilRated) {
    ge2d::setMessageBoxAnswer(0);
    data->SetCurrentMapId(9);
    PassStage_s& run = data->GetRunState();
    run.thresholds[0] = 5, run.thresholds[1] = 12, run.thresholds[2] = 18;
    run.lives = 20;  // three stars
    data->SaveLevelResult();
    data->SaveLevelResult();
    EXPECT_EQ(ge2d::messageBoxJournal().size(), 2u) << "cancelled: the next result asks again";
    ge2d::setMessageBoxAnswer(1);
    data->SaveLevelResult();
    EXPECT_EQ(ge2d::messageBoxJournal().size(), 3u);
    data->SaveLevelResult();
    EXPECT_EQ(ge2d::messageBoxJournal().size(), 3u) << "rated: never again";
    EXPECT_EQ(app.urls.size(), 1u);
}

TEST_F(AgentPlatformTest, CommunityOpensTheFanPageOutsideChineseAndTheUnavailableWindowInIt) {
    zuDisplay::GetInstance()->SetLanguageCode(0);
    zuAgent::OpenCommunity();
    EXPECT_EQ(app.urls, std::vector<std::string>{settings.fanpageUrl});
    EXPECT_TRUE(boxes.empty());

    zuDisplay::GetInstance()->SetLanguageCode(1);
    zuAgent::OpenCommunity();
    EXPECT_EQ(app.urls.size(), 1u);
    // The game's message box, without a title.
    EXPECT_EQ(boxes, std::vector<std::string>{": " + data->GetText("community_invalid")});
    for (const std::string& entry : zuCommunity::GetInstance()->GetJournal()) EXPECT_NE(entry, "window");
}

// The main menu's community button calls the community: the fan page outside Chinese, the
// community window (unavailable here, so its alert) in simplified Chinese.
TEST_F(AgentPlatformTest, TheMainMenusCommunityButtonCallsTheCommunity) {
    struct Case {
        int language;
        size_t urls, alerts;
    };
    for (const Case& c : {Case{0, 1, 0}, Case{1, 0, 1}}) {
        SCOPED_TRACE("language " + std::to_string(c.language));
        app.urls.clear();
        boxes.clear();
        zuDisplay::GetInstance()->SetLanguageCode(c.language);
        MainScene* menu = MainScene::create(false);
        ASSERT_NE(menu, nullptr);
        if (director->getRunningScene())
            director->replaceScene(menu->GetScene());
        else
            director->runWithScene(menu->GetScene());
        director->setNextScene();
        seconds(1);  // the buttons have popped in
        tapNode(menu->GetCommunityButton());
        EXPECT_EQ(app.urls.size(), c.urls);
        if (c.urls) {
            EXPECT_EQ(app.urls[0], settings.fanpageUrl);
        }
        ASSERT_EQ(boxes.size(), c.alerts);
        if (c.alerts) {
            EXPECT_EQ(boxes[0], ": " + data->GetText("community_invalid"));
        }
    }
}

TEST_F(AgentPlatformTest, TheSettingsReviewButtonOpensTheReviewPage) {
    ge2d::Scene* scene = ge2d::Scene::create();
    ge2d::Node* centre = ge2d::Node::create();
    centre->setPosition(ge2d::Vec2(360, 640));
    scene->addChild(centre);
    centre->addChild(SettingLayer::create());
    director->runWithScene(scene);
    director->setNextScene();
    frames(30);  // popped in
    ge2d::Node* review = nullptr;
    std::function<void(ge2d::Node*)> find = [&](ge2d::Node* node) {
        if (node->getName() == "btn_comment.png") review = node;
        for (ge2d::Node* child : node->getChildren()) find(child);
    };
    find(scene);
    ASSERT_NE(review, nullptr) << "the settings screen has no review button";
    tapNode(review);
    EXPECT_EQ(app.urls, std::vector<std::string>{settings.reviewUrl});
}

}  // namespace
}  // namespace screen_test
