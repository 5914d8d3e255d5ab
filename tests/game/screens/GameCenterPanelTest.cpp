// The game centre's views as panels over the running scene: what each kind shows from the
// journal, closing through the game centre once, and a new view taking the old one's place.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ScreenFixture.h"
#include "game/rules/GameDefaults.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/screens/GameCenterPanel.h"
#include "game/screens/zuGameCenter.h"
#include "text/FontFreeType.h"
#include "text/Label.h"
#include "ui/ScrollView.h"

namespace screen_test {
namespace {

void collectLabels(ge2d::Node* root, std::vector<ge2d::Label*>& labels) {
    if (auto* label = dynamic_cast<ge2d::Label*>(root)) labels.push_back(label);
    for (ge2d::Node* child : root->getChildren()) collectLabels(child, labels);
}

void collectTexts(ge2d::Node* root, std::vector<std::string>& texts) {
    std::vector<ge2d::Label*> labels;
    collectLabels(root, labels);
    for (ge2d::Label* label : labels) texts.push_back(label->getString());
}

// A node's box on the screen.
ge2d::Rect worldBox(ge2d::Node* node) {
    const ge2d::Rect box = node->getBoundingBox();
    const ge2d::Vec2 origin = node->getParent()->convertToWorldSpace(box.origin);
    const ge2d::Vec2 corner = node->getParent()->convertToWorldSpace(box.origin + ge2d::Vec2(box.size));
    return ge2d::Rect(origin, ge2d::Size(corner - origin));
}

// The drawn letters of a label on the screen: the box from its first to its last.
ge2d::Rect lettersBox(ge2d::Label* label) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < label->getStringLength(); ++i) {
        ge2d::Rect r;
        if (!label->getLetterRect(i, r) || r.size.width <= 0) continue;
        const ge2d::Vec2 a = label->convertToWorldSpace(r.origin);
        const ge2d::Vec2 b = label->convertToWorldSpace(r.origin + ge2d::Vec2(r.size));
        x0 = std::min(x0, a.x), y0 = std::min(y0, a.y), x1 = std::max(x1, b.x), y1 = std::max(y1, b.y);
    }
    return x1 < x0 ? ge2d::Rect() : ge2d::Rect(x0, y0, x1 - x0, y1 - y0);
}

bool inside(const ge2d::Rect& inner, const ge2d::Rect& outer) {
    return inner.getMinX() >= outer.getMinX() && inner.getMaxX() <= outer.getMaxX() &&
           inner.getMinY() >= outer.getMinY() && inner.getMaxY() <= outer.getMaxY();
}

class GameCenterPanelTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (HasFatalFailure()) return;
        journal = folder + "gamecenter.txt";
        // As the program sets it: the view becomes a panel over the running scene.
        zuGameCenter::SetViewHook([](const GameCenterView& view) {
            GameCenterPanel::Present(ge2d::Director::getInstance()->getRunningScene(), view);
        });
        services.now = [] { return static_cast<int32_t>(kNow); };
        data->SetServices(services);
        centre = zuGameCenter::Create(runFiles, journal);
        centre->authenticateLocalUser();
        ge2d::Scene* scene = ge2d::Scene::create();
        director->runWithScene(scene);
        director->setNextScene();
    }

    GameCenterPanel* shownPanel() const {
        return dynamic_cast<GameCenterPanel*>(
            director->getRunningScene()->getChildByName(GameCenterPanel::kName));
    }
    std::vector<std::string> shownTexts() const {
        std::vector<std::string> texts;
        if (GameCenterPanel* panel = shownPanel()) collectTexts(panel, texts);
        return texts;
    }

    static constexpr int64_t kNow = 1700000000;
    std::string journal;
    zuGameCenter* centre = nullptr;
};

TEST_F(GameCenterPanelTest, EachViewShowsWhatTheJournalHolds) {
    const std::string today = zuGameCenter::DayOf(kNow), before = zuGameCenter::DayOf(kNow - 86400);
    std::ofstream(journal)
        << "score score 120 " + today + "\nscore daily 999 " + today + "\nscore score 4500 " + today +
               "\nscore score 9999 " + before + "\nscore score 8888\nscore score x12 " + today +
               "\n"
               "achievement first win 50.00\nachievement boss 100.00\nachievement first win "
               "100.00\n"
               "friend Ana\nfriend Bo\n";
    const std::string title = data->GetText("leaderboard_today");
    ASSERT_NE(title, "leaderboard_today") << "the language table lacks the leaderboard's title";
    struct Case {
        const char* name;
        std::function<void()> show;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"leaderboard", [this] { centre->showLeaderboard("score"); }, {title, "1.  4500", "2.  120"}},
        {"achievements",
         [this] { centre->showAchievements(); },
         {"Achievements", "first win  100 %", "boss  100 %"}},
        {"challenge",
         [this] { centre->showChallenge("score", 777, "Beat me on map 4"); },
         {"Challenge", "Score 777", "Beat me on map 4", "Send to:", "Ana", "Bo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        ASSERT_NE(shownPanel(), nullptr) << "no panel for the view";
        EXPECT_GE(shownPanel()->getLocalZOrder(), 200) << "under the help or the settings";
        EXPECT_EQ(shownTexts(), c.texts);
        tapNode(shownPanel()->GetCloseButton());
        frames(1);
        EXPECT_EQ(shownPanel(), nullptr);
        EXPECT_EQ(centre->GetShownView(), nullptr) << "the game centre still shows the view";
    }
}

TEST_F(GameCenterPanelTest, EmptyJournalAndAChallengeWithoutFriendsShowNothingToPick) {
    EXPECT_EQ(GameCenterPanel::Lines(GameCenterView{}, ""), (std::vector<std::string>{"No scores today"}));
    // A day without scores still shows the best the game kept; a day with them, both.
    GameCenterView kept;
    kept.leaderboard = "score";
    kept.day = "2026-01-02";
    kept.kept = 120;
    EXPECT_EQ(GameCenterPanel::Lines(kept, ""),
              (std::vector<std::string>{"No scores today", "Your best: 120"}));
    EXPECT_EQ(GameCenterPanel::Lines(kept, "score score 80 2026-01-02\n"),
              (std::vector<std::string>{"1.  80", "Your best: 120"}));
    GameCenterView achievements;
    achievements.kind = GameCenterView::Achievements;
    EXPECT_EQ(GameCenterPanel::Lines(achievements, "friend Ana\n"),
              (std::vector<std::string>{"No achievements yet"}));
    GameCenterView challenge;
    challenge.kind = GameCenterView::Challenge;
    challenge.score = 5;
    challenge.message = "go";
    EXPECT_EQ(GameCenterPanel::Lines(challenge, ""),
              (std::vector<std::string>{"Score 5", "go", "No friends to challenge"}));

    // With nobody to pick the composer still opens and says so.
    centre->showChallenge("score", 5, "go");
    ASSERT_NE(shownPanel(), nullptr);
    EXPECT_EQ(shownTexts(),
              (std::vector<std::string>{"Challenge", "Score 5", "go", "No friends to challenge"}));
}

TEST_F(GameCenterPanelTest, LinesStackWithoutOverlappingWhateverTheirHeight) {
    std::ofstream(journal) << "friend Ana\n";
    // A message of several lines between one-line texts.
    centre->showChallenge("score", 120,
                          std::string(3, ' ') + "I held the daily map this long. Can you beat my score?");
    ASSERT_NE(shownPanel(), nullptr);
    std::vector<ge2d::Label*> lines;
    collectLabels(shownPanel(), lines);
    ASSERT_EQ(lines.size(), 5u);  // title, score, message, "send to", the friend
    EXPECT_GT(lines[2]->getContentSize().height, 64) << "the message does not wrap";
    for (size_t i = 1; i < lines.size(); ++i) {
        const ge2d::Rect above = worldBox(lines[i - 1]), below = worldBox(lines[i]);
        EXPECT_GE(above.getMinY(), below.getMaxY())
            << lines[i - 1]->getString() << " / " << lines[i]->getString();
    }
    EXPECT_EQ(lines[4]->getName(), zuDisplay::kAsIsName);
}

// Friends' names in any script, from none to more than the view holds, in each language's
// face: every name lies on its row inside the view, whole when it fits at a size still easy to
// read and else cut with an ellipsis, and the last one can be dragged into the view.
class GameCenterFriendsTest : public GameCenterPanelTest {
protected:
    struct Name {
        const char* name;
        bool whole;  // fits its row whole at a size still easy to read
    };

    void SetUp() override {
        GameCenterPanelTest::SetUp();
        if (HasFatalFailure()) return;
        // As the program: a character a language's face lacks comes from the Latin face or
        // the whole Chinese collection.
        const std::string collection = std::string(GE_BINARY_DIR) + "/bin/res/system_cjk.ttc";
        ASSERT_TRUE(std::filesystem::exists(collection)) << "missing " << collection;
        fallbacks = ge2d::FontFreeType::getFallbackFonts();
        ge2d::FontFreeType::setFallbackFonts({stage_test::resDir() + "arlrdbd.ttf", collection});
    }
    void TearDown() override {
        GameCenterPanelTest::TearDown();
        ge2d::FontFreeType::setFallbackFonts(fallbacks);
        zuDisplay::DestroyInstance();  // it read this test's language
    }

    // The challenge composer with the game's message and `count` friends, the names of the
    // table in turn; its players' name rows, top down.
    template <size_t N>
    std::vector<ge2d::Label*> showFriends(int count, const Name (&names)[N]) {
        std::ofstream friends(journal, std::ios::trunc);
        for (int i = 0; i < count; ++i) friends << "friend " << names[size_t(i) % N].name << "\n";
        friends.close();
        centre->showChallenge("score", 777, data->GetText("challenge_msg"));
        std::vector<ge2d::Label*> labels, rows;
        if (shownPanel()) collectLabels(shownPanel(), labels);
        for (ge2d::Label* label : labels)
            if (label->getName() == zuDisplay::kAsIsName) rows.push_back(label);
        return rows;
    }
    ge2d::Rect shownArea() const { return worldBox(shownPanel()->GetLines()); }

    // Drags the view's content up from near its bottom edge; true once it has settled.
    bool dragUp(ge2d::ui::ScrollView* view) {
        const ge2d::Rect box = worldBox(view);
        const float x = box.getMidX(), from = box.getMinY() + 40, to = box.getMaxY() - 40;
        touch("down", x, from);
        for (int i = 1; i <= 5; ++i) touch("move", x, from + (to - from) * i / 5);
        touch("up", x, to);
        for (int guard = 0; guard < 1200 && view->isAutoScrolling(); ++guard) frames(1);
        return !view->isAutoScrolling();
    }

    std::vector<std::string> fallbacks;
    LanguageApp app;
};

TEST_F(GameCenterFriendsTest, EveryNameFitsItsRowAndTheLastCanBeScrolledIntoView) {
    const Name names[] = {
        {"Ana", true},
        {"Maximiliana von Hohenzollern", true},
        {"Bartholomew_the_Unstoppable_Destroyer_of_All_Towers_Forever", false},
        {"欧阳司马上官慕容长孙宇文令狐皇甫东方", true},
        {"欧阳诸葛司马上官慕容长孙宇文令狐皇甫东方西门南宫夏侯", false},
        {"Zoë 陳小龍 Ångström-Wiśniewska 李", true},
        {"Renée 龍 Ångström-Wiśniewska-Kowalczyk 陳小龍 Ωmega", false},
    };
    const int many = 3 * static_cast<int>(std::size(names)) + 1;
    const std::string ellipsis = "\u2026";
    for (const ScreenLanguage& language : kScreenLanguages) {
        ASSERT_NO_FATAL_FAILURE(useLanguage(app, language.type));
        // The names the view shows at once, under its score, message and "send to" line.
        int room = 0;
        for (ge2d::Label* row : showFriends(many, names)) room += inside(lettersBox(row), shownArea());
        ASSERT_GT(room, 1) << language.name;
        ASSERT_LT(room, many) << language.name << ": the view shows every name";
        for (const int count : {0, 1, room, 13, many}) {
            SCOPED_TRACE(std::string(language.name) + ", " + std::to_string(count) + " friends");
            const std::vector<ge2d::Label*> rows = showFriends(count, names);
            ASSERT_NE(shownPanel(), nullptr);
            ASSERT_EQ(static_cast<int>(rows.size()), count);
            const ge2d::Rect shown = shownArea();
            for (int i = 0; i < count; ++i) {
                const Name& name = names[size_t(i) % std::size(names)];
                const std::string text = rows[size_t(i)]->getString();
                SCOPED_TRACE(name.name);
                const ge2d::Rect letters = lettersBox(rows[size_t(i)]);
                EXPECT_GT(letters.size.width, 0) << "nothing drawn";
                EXPECT_GE(letters.getMinX(), shown.getMinX()) << "runs past the left edge";
                EXPECT_LE(letters.getMaxX(), shown.getMaxX()) << "runs past the right edge";
                EXPECT_LT(letters.size.height, 64) << "more than one line";
                if (name.whole) {
                    EXPECT_EQ(text, name.name);
                } else {
                    const size_t kept = text.size() - std::min(text.size(), ellipsis.size());
                    EXPECT_GT(kept, 0u) << text;
                    EXPECT_EQ(text.substr(kept), ellipsis) << text;
                    EXPECT_EQ(std::string(name.name).compare(0, kept, text, 0, kept), 0)
                        << text << " is not the name's beginning";
                }
            }
            if (count == 0) continue;
            ge2d::Label* last = rows.back();
            EXPECT_EQ(inside(lettersBox(last), shown), count <= room) << "the last name in view at first";
            for (int drags = 0; drags < 20 && !inside(lettersBox(last), shown); ++drags)
                ASSERT_TRUE(dragUp(shownPanel()->GetLines())) << "the view never settled";
            EXPECT_TRUE(inside(lettersBox(last), shown)) << "the last name cannot be brought into view";
        }
    }
}

// A journal of ten thousand friends, one of them with a name of 300,000 bytes: the view makes
// rows for the first of them only, and the huge name shows its beginning on its row.
TEST_F(GameCenterFriendsTest, AHugeListShowsItsFirstFriendsAndTheBeginningOfAHugeName) {
    ASSERT_NO_FATAL_FAILURE(useLanguage(app, ge2d::LanguageType::ENGLISH));
    const std::string unit = "Renée 龍 ";
    std::string huge;
    while (huge.size() < 300000) huge += unit;
    {
        std::ofstream friends(journal, std::ios::trunc);
        for (int i = 0; i < 10000; ++i)
            friends << "friend " << (i == 2 ? huge : "Friend " + std::to_string(i)) << "\n";
    }
    centre->showChallenge("score", 777, data->GetText("challenge_msg"));
    ASSERT_NE(shownPanel(), nullptr);
    std::vector<ge2d::Label*> labels, rows;
    collectLabels(shownPanel(), labels);
    for (ge2d::Label* label : labels)
        if (label->getName() == zuDisplay::kAsIsName) rows.push_back(label);
    ASSERT_EQ(rows.size(), static_cast<size_t>(gamedefaults::kMostFriends));
    EXPECT_EQ(rows.back()->getString(), "Friend " + std::to_string(gamedefaults::kMostFriends - 1));
    const std::string shown = rows[2]->getString(), ellipsis = "\u2026";
    ASSERT_GT(shown.size(), ellipsis.size() + unit.size()) << shown;
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << shown;
    const size_t kept = shown.size() - ellipsis.size();
    EXPECT_EQ(huge.compare(0, kept, shown, 0, kept), 0) << shown << " is not the name's beginning";
    const ge2d::Rect letters = lettersBox(rows[2]), area = shownArea();
    EXPECT_GT(letters.size.width, 0) << "nothing drawn";
    EXPECT_GE(letters.getMinX(), area.getMinX()) << "runs past the left edge";
    EXPECT_LE(letters.getMaxX(), area.getMaxX()) << "runs past the right edge";
}

// The players' rows, top down, of the challenge composer over `journal`.
std::vector<ge2d::Label*> nameRows(ge2d::Node* panel) {
    std::vector<ge2d::Label*> labels, rows;
    if (panel) collectLabels(panel, labels);
    for (ge2d::Label* label : labels)
        if (label->getName() == zuDisplay::kAsIsName) rows.push_back(label);
    return rows;
}

// A name too wide for its row even at the least size keeps the longest beginning that fits
// with the ellipsis: one character more would not fit.
TEST_F(GameCenterPanelTest, ACutNameKeepsTheLongestBeginningThatFits) {
    constexpr float kRowWidth = 600;  // a row of the view
    constexpr int kLeastSize = 28;    // the least a name is set at
    const std::string ellipsis = "\u2026";
    for (const std::string unit : {"W", "\u00C9", "i"}) {
        SCOPED_TRACE(unit);
        auto width = [](const std::string& text) {
            return zuDisplay::GetInstance()->NewLabel(text, kLeastSize)->getContentSize().width;
        };
        // As many as fit with the ellipsis, and a name a few longer: well past half its length.
        std::string fits;
        while (width(fits + unit + ellipsis) <= kRowWidth) fits += unit;
        std::string name = fits;
        for (int i = 0; i < 3; ++i) name += unit;
        ASSERT_LE(name.size(), static_cast<size_t>(gamedefaults::kMostFriendNameBytes))
            << "the journal would cut it";
        std::ofstream(journal, std::ios::trunc) << "friend " << name << "\n";
        centre->showChallenge("score", 777, "beat me");
        const std::vector<ge2d::Label*> rows = nameRows(shownPanel());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]->getTTFConfig().fontSize, static_cast<float>(kLeastSize));
        EXPECT_EQ(rows[0]->getString(), fits + ellipsis);
        EXPECT_LE(rows[0]->getContentSize().width, kRowWidth);
        centre->gameCenterViewControllerDidFinish();
    }
}

// A name that is not all UTF-8 shows what is, with U+FFFD for what is not: never an empty row.
TEST_F(GameCenterPanelTest, ANameNotInUtf8ShowsWhatIs) {
    std::ofstream(journal, std::ios::trunc) << "friend Zo\xEB\nfriend \xFF\xFE\n";
    centre->showChallenge("score", 777, "beat me");
    const std::vector<ge2d::Label*> rows = nameRows(shownPanel());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->getString(), "Zo\uFFFD");
    EXPECT_EQ(rows[1]->getString(), "\uFFFD\uFFFD");
    for (ge2d::Label* row : rows)
        EXPECT_GT(lettersBox(row).size.width, 0) << row->getString() << ": nothing drawn";
}

TEST_F(GameCenterPanelTest, ClosesThroughTheGameCentreOnce) {
    centre->showLeaderboard("score");
    GameCenterPanel* first = shownPanel();
    ASSERT_NE(first, nullptr);
    first->retain();  // held on, as a late touch handler would be
    EXPECT_TRUE(backKey()) << "the back key went on past the panel";
    EXPECT_EQ(shownPanel(), nullptr);
    EXPECT_EQ(centre->GetShownView(), nullptr);

    centre->showLeaderboard("score");
    GameCenterPanel* second = shownPanel();
    ASSERT_NE(second, nullptr);
    second->retain();
    // A new view takes the old one's place: one panel on the screen.
    centre->showAchievements();
    ASSERT_NE(shownPanel(), nullptr);
    EXPECT_EQ(shownPanel()->GetView().kind, GameCenterView::Achievements);
    EXPECT_EQ(countNamed(director->getRunningScene(), GameCenterPanel::kName), 1);

    // Late closes of the panels that are gone must not finish the view now shown.
    first->Close();
    second->Close();
    ASSERT_NE(centre->GetShownView(), nullptr) << "a stale panel closed the view on the screen";
    EXPECT_EQ(centre->GetShownView()->kind, GameCenterView::Achievements);
    first->release();
    second->release();
}

}  // namespace
}  // namespace screen_test
