// What the screens lay out by language: the tower info's wrapping, the failed panel's title,
// the relive tip's size, the share image's review code, the upgrade step's size and the
// guide's text, in each of the game's three languages and in one the game has no texts for,
// which plays and is laid out in English.

#include <memory>

#include "game/screens/Level1Guide.h"
#include "game/screens/ScreenFixture.h"
#include "game/screens/UpgradeLayer.h"
#include "renderer/Renderer.h"
#include "renderer/image/Image.h"
#include "scene/RenderTexture.h"
#include "text/Label.h"

namespace screen_test {
namespace {

struct LanguageCase {
    ge2d::LanguageType type;
    const char* name;
    bool english;     // laid out for English
    bool simplified;  // the share image carries the review code
};
const LanguageCase kLanguageCases[] = {
    {ge2d::LanguageType::ENGLISH, "en", true, false},
    {ge2d::LanguageType::CHINESE, "zh_CN", false, true},
    {ge2d::LanguageType::CHINESE_TRADITIONAL, "zh_TW", false, false},
    {ge2d::LanguageType::FRENCH, "fr, a language without texts", true, false},
};

// The guide's first map that opens with a text of its own (the blue kind first).
constexpr int kBlueFirstMap = 5;

class LanguageLayoutTest : public ScreenTest {
protected:
    void TearDown() override {
        ScreenTest::TearDown();
        zuDisplay::DestroyInstance();  // it read this test's language
    }

    // Per cent of a square inside the share image's review code (right of the title, which
    // sits in the middle when there is no code) that is dark: the code's dark purple modules
    // (47, 38, 72) fill about half of it (49 %), the image's cream background none of it.
    int codeSquareDarkPercent() {
        ge2d::RenderTexture* texture = game->RenderShareImage();
        if (!texture) return -1;
        director->getRenderer()->render();  // the texture's drawing is queued for the frame
        std::unique_ptr<ge2d::Image, void (*)(ge2d::Image*)> image(texture->newImage(), [](ge2d::Image* i) {
            if (i) i->release();
        });
        if (!image || !image->getData()) return -1;
        constexpr int kLeft = 510, kTop = 840, kSide = 70;  // rows from the top
        int dark = 0;
        for (int y = kTop; y < kTop + kSide; ++y) {
            for (int x = kLeft; x < kLeft + kSide; ++x) {
                const unsigned char* p =
                    image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * 4;
                dark += p[0] < 100 && p[1] < 100 && p[2] < 100;
            }
        }
        return dark * 100 / (kSide * kSide);
    }

    LanguageApp app;
};

TEST_F(LanguageLayoutTest, EachScreenIsLaidOutForItsLanguageAndOneWithoutTextsAsEnglish) {
    for (const LanguageCase& c : kLanguageCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(useLanguage(app, c.type));

        // A level: the tower info wraps its English description; the share image has the
        // review code in simplified Chinese only; the failed panel's English title wraps.
        ASSERT_NE(startRun(kLevelMap), nullptr);
        ASSERT_TRUE(build(0, 1));
        hud->ShowTowerInfo(stage->GetTowerAt(0));
        EXPECT_EQ(hud->GetInfoLabel(3)->getDimensions().width, c.english ? 600 : 0);
        const int dark = codeSquareDarkPercent();
        ASSERT_GE(dark, 0) << "no share image to read";
        EXPECT_EQ(dark >= 25, c.simplified) << dark << "% of the code's square is dark";
        data->GetRunState().lives = 0;
        game->FinishRun();
        ASSERT_NE(hud->GetResultPanel(), nullptr);
        auto* over = dynamic_cast<ge2d::Label*>(hud->GetResultPanel()->getChildByName("gameover"));
        ASSERT_NE(over, nullptr);
        EXPECT_EQ(over->getDimensions().width, c.english ? 440 : 0);
        leave();

        // The daily map's relive offer: its tip is set larger in Chinese.
        ASSERT_NE(startRun(dailyMap()), nullptr);
        hud->ShowRelive();
        ASSERT_NE(hud->GetReliveNode(), nullptr);
        auto* tip = dynamic_cast<ge2d::Label*>(hud->GetReliveNode()->getChildByName("relive_tip"));
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->getTTFConfig().fontSize, c.english ? 30 : 36);
        leave();

        // The upgrade screen: the Chinese step is set smaller.
        ge2d::Scene* page = ge2d::Scene::create();
        UpgradeLayer* upgrade = UpgradeLayer::create();
        ASSERT_NE(upgrade, nullptr);
        page->addChild(upgrade);
        director->replaceScene(page);
        director->setNextScene();
        EXPECT_EQ(upgrade->GetPanel(1).stepLabel->getTTFConfig().fontSize, c.english ? 30 : 26);
        leave();

        // The guide's opening text: larger and spaced in Chinese.
        ASSERT_NE(startRun(kBlueFirstMap), nullptr);
        seconds(2.7f);  // the menu has slid in and the guide begun
        auto* guide = static_cast<Level1Guide*>(stage->GetGuide());
        ASSERT_NE(guide, nullptr);
        ASSERT_NE(guide->GetTextLabel(), nullptr);
        EXPECT_EQ(guide->GetTextKey(), "guide_91");
        EXPECT_EQ(guide->GetTextLabel()->getTTFConfig().fontSize, c.english ? 25 : 30);
        EXPECT_EQ(guide->GetTextLabel()->getLineSpacing(), c.english ? 0 : 15);
        leave();
    }
}

}  // namespace
}  // namespace screen_test
