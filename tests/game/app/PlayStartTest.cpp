// `kolva --play MAP` in-process: the start-up's own steps at once, the routes between the
// screens among them, so the HUD's buttons lead where they do in the whole game.

#include "AppSession.h"
#include "game/app/PlayStart.h"
#include "game/app/adverts/AdvertChoice.h"
#include "game/display/zuButton.h"
#include "game/screens/HowPlay.h"
#include "game/screens/MainScene.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/SettingLayer.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrameCache.h"

namespace kolva::test {
namespace {

struct HudRoute {
    const char* name;
    const char* map;
    std::vector<const char*> buttons;  // tapped in turn, a second apart
    const char* opens;                 // "help", "settings" or "main menu"
};

void PrintTo(const HudRoute& c, std::ostream* os) {
    *os << c.name;
}

bool shownInTree(ge2d::Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

// The first shown button of the running scene drawn with `frame`, or null.
zuButton* findButton(ge2d::Node* root, ge2d::SpriteFrame* frame) {
    if (auto* button = dynamic_cast<zuButton*>(root)) {
        if (button->GetSprite() && button->GetSprite()->getSpriteFrame() == frame && shownInTree(button))
            return button;
    }
    for (ge2d::Node* child : root->getChildren())
        if (zuButton* hit = findButton(child, frame)) return hit;
    return nullptr;
}

template <class T>
bool holds(ge2d::Node* root) {
    if (dynamic_cast<T*>(root)) return true;
    for (ge2d::Node* child : root->getChildren())
        if (holds<T>(child)) return true;
    return false;
}

class PlayStartRoutes : public AppSession, public ::testing::WithParamInterface<HudRoute> {
protected:
    void SetUp() override {
        AppSession::SetUp();
        ScreenRoutes::Get() = ScreenRoutes{};
    }
};

TEST_P(PlayStartRoutes, TheHudsButtonsLeadWhereTheyDoInTheWholeGame) {
    const HudRoute& c = GetParam();
    ASSERT_TRUE(chooseAdverts("ready"));
    static std::string map;
    map = c.map;
    launch(
        [] {
            PlayOptions options;
            options.map = map;
            return startPlay(options);
        },
        runSettings(false));
    frames(200);  // past the ready-go and the HUD's slide (the daily map waits for its start)
    for (const char* frameName : c.buttons) {
        ge2d::SpriteFrame* frame = ge2d::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
        ASSERT_NE(frame, nullptr) << frameName;
        zuButton* button = findButton(ge2d::Director::getInstance()->getRunningScene(), frame);
        ASSERT_NE(button, nullptr) << "no " << frameName << " on the screen";
        tap(button->getParent()->convertToWorldSpace(button->getPosition()));
        frames(60);
    }
    ge2d::Scene* scene = ge2d::Director::getInstance()->getRunningScene();
    const std::string opens = c.opens;
    const bool opened = opens == "help"       ? holds<HowPlayAll>(scene)
                        : opens == "settings" ? holds<SettingLayer>(scene)
                                              : holds<MainScene>(scene);
    EXPECT_TRUE(opened) << "no " << opens << " after the taps";
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, PlayStartRoutes,
    ::testing::Values(HudRoute{"LevelHelp", "4", {"guide.png"}, "help"},
                      HudRoute{"LevelPauseHome", "4", {"pause_1.png", "main.png"}, "main menu"},
                      HudRoute{"DailySettings", "daily", {"setting.png"}, "settings"},
                      HudRoute{"DailyHome", "daily", {"back.png"}, "main menu"}),
    [](const ::testing::TestParamInfo<HudRoute>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolva::test
