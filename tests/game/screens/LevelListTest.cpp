// The level list: its layout for short and long lists, where it opens, the ticket
// countdown, and what a tap on a level does with and without tickets.

#include "game/data/GameData.h"
#include "game/data/ProfileLayout.h"
#include "game/display/zuButton.h"
#include "game/screens/LevelLayer.h"
#include "game/screens/ScreenFixture.h"
#include "text/Label.h"
#include "ui/Layout.h"
#include "ui/LoadingBar.h"
#include "ui/ScrollView.h"

namespace screen_test {
namespace {

// Builds the level list on top of a profile written byte by byte, then reads its buttons, labels
// and scroll position or taps on it. A test calls useProfile first and showList second, because
// the list takes its open levels and tickets from the loaded data when it is made. Several tests
// do this more than once, each showList replacing the scene before it. Started maps and opened
// ticket offers are only counted, so a tap can be judged without building the next screen.
class LevelListTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be asked for here before anything else is used.
        if (HasFatalFailure()) return;
        ge2d::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("common.plist");
        // An empty node stands in for the ticket offer. It still becomes a child of the list,
        // which the tap test relies on when it counts children.
        ScreenRoutes::Get().makeTicketShop = [this] {
            ++shops;
            return ge2d::Node::create();
        };
    }
    void TearDown() override {
        // The list belongs to its scene and this is a plain pointer to it, so it is dropped before
        // the base class takes the scene down.
        list = nullptr;
        ScreenTest::TearDown();
    }

    // `open` levels open, `tickets` of `cap`, the period `gone` seconds old.
    void useProfile(int open, int tickets = 5, int cap = 5, int gone = 0) {
        editProfile([&](std::string& bytes) {
            // The level number itself is the offset from the base, so the first state lies at base
            // + 1. State 1 is open without stars, 0 is locked.
            for (int k = 1; k <= 200; ++k) bytes[size_t(profile::kLevelStateBase + k)] = k <= open ? 1 : 0;
            bytes[profile::kTickets] = char(tickets);
            bytes[profile::kTicketCap] = char(cap);
            // The profile holds the start of the period, not its age: `gone` = 125 means that it
            // began 125 seconds ago. It is copied as four raw bytes, since the offset need not be
            // aligned for an int32_t.
            const int32_t time = data->Now() - gone;
            std::memcpy(&bytes[profile::kTicketTime], &time, 4);
        });
    }

    LevelLayer* showList() {
        ge2d::Scene* scene = ge2d::Scene::create();
        ge2d::Node* menu = ge2d::Node::create();  // the main menu's node: origin at the centre
        menu->setPosition(ge2d::Vec2(360, 640));
        scene->addChild(menu);
        list = LevelLayer::create();
        if (!list) return nullptr;
        menu->addChild(list);
        // runWithScene is meant for the very first scene only; once one is running it has to be
        // replaced.
        if (director->getRunningScene())
            director->replaceScene(scene);
        else
            director->runWithScene(scene);
        // Replacing a scene only queues the new one. This makes the switch at once, so that the
        // frame below already runs on the new list.
        director->setNextScene();
        frames(1);
        return list;
    }
    std::string countdown() const { return list->GetCountdownLabel()->getString(); }

    LevelLayer* list = nullptr;
    int shops = 0;
};

TEST_F(LevelListTest, RowsOfThreeFillTheInnerContainerFromTheTop) {
    struct Case {
        int levelCount, buttons;
        float innerHeight;
        // The zero-based index of the button whose position is checked; `at` is that position
        // within the inner container.
        int probe;
        ge2d::Vec2 at;
    };
    // Columns stand at x 120, 360 and 600, rows 280 apart. 200 levels need 67 rows, and 67 * 280 +
    // 50 = 18810. Five levels need two rows, 610 by the same sum, yet the container stays 1060
    // high. Index 199 is row 66, column 1, hence x 360. With 250 levels there are still only 200
    // buttons.
    const Case cases[] = {
        {5, 5, 1060, 0, {120, 920}},        {5, 5, 1060, 3, {120, 640}},
        {200, 200, 18810, 0, {120, 18620}}, {200, 200, 18810, 199, {360, 18620 - 66 * 280}},
        {250, 200, 18810, 2, {600, 18620}},
    };
    useProfile(3);
    for (const Case& c : cases) {
        data->levelCount = c.levelCount;
        ASSERT_NE(showList(), nullptr);
        ge2d::ui::Layout* inner = list->GetScrollView()->getInnerContainer();
        EXPECT_EQ(inner->getContentSize(), ge2d::Size(720, c.innerHeight)) << c.levelCount;
        EXPECT_EQ(inner->getChildrenCount(), size_t(c.buttons)) << c.levelCount;
        ASSERT_NE(list->GetLevelButton(c.probe), nullptr);
        EXPECT_EQ(list->GetLevelButton(c.probe)->getPosition(), c.at) << c.levelCount << " #" << c.probe;
    }
}

TEST_F(LevelListTest, EachLevelShowsTheStarsOfItsState) {
    // Levels 1..5 in states 4..0; a locked level has its own button and no stars.
    const char* const stars[] = {nullptr, "level_res_2.png", "level_res_3.png", "level_res_4.png",
                                 "level_res_5.png"};
    // Locks every level first, so that only the five states written next differ from zero.
    useProfile(0);
    editProfile([](std::string& bytes) {
        for (int level = 1; level <= 5; ++level)
            bytes[size_t(profile::kLevelStateBase + level)] = char(5 - level);
    });
    ASSERT_NE(showList(), nullptr);
    auto frame = [](const char* name) {
        return ge2d::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    };
    for (int state = 0; state <= 4; ++state) {
        SCOPED_TRACE("state " + std::to_string(state));
        // Undoes the mapping above: state 4 belongs to level 1 at index 0, and state 0 to level 5
        // at index 4.
        zuButton* button = list->GetLevelButton(4 - state);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(
            button->GetSprite()->isFrameDisplayed(frame(state ? "level_res_0.png" : "level_res_1.png")));
        std::vector<ge2d::Sprite*> shown;
        for (ge2d::Node* child : button->getChildren()) {
            auto* sprite = dynamic_cast<ge2d::Sprite*>(child);
            // The button's own picture is a child sprite too and has to be left out; whatever
            // sprite remains counts as stars.
            if (sprite && sprite != button->GetSprite()) shown.push_back(sprite);
        }
        if (!stars[state]) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0]->isFrameDisplayed(frame(stars[state])));
    }
}

TEST_F(LevelListTest, ManyOpenLevelsScrollTheNewestRowNearTheTop) {
    useProfile(6);
    data->levelCount = 200;
    ASSERT_NE(showList(), nullptr);
    // Six open levels take up only two rows, and for these the percent stays negative.
    EXPECT_LT(list->GetJumpPercent(), 0);
    useProfile(12);
    data->levelCount = 200;
    ASSERT_NE(showList(), nullptr);
    // About 4.03 per cent. The 67 is the number of rows that 200 levels fill in threes, so the
    // expected value depends on the level count set above.
    EXPECT_FLOAT_EQ(list->GetJumpPercent(), 270.0f / 67);
}

TEST_F(LevelListTest, TheCountdownShowsTheRestOfThePeriodAndGrantsATicketAtItsEnd) {
    useProfile(3, 3, 5, 125);
    ASSERT_NE(showList(), nullptr);
    frames(23);  // 125.4 s
    // A period lasts 600 seconds: 600 - 125 = 475, which is 7 minutes 55. The bar shows tickets,
    // not time: 3 of 5 is 60 per cent.
    EXPECT_EQ(countdown(), "07:55");
    EXPECT_EQ(list->GetTicketLabel()->getString(), "3/5");
    EXPECT_FLOAT_EQ(list->GetTicketBar()->getPercent(), 60);

    useProfile(3, 3, 5, 599);
    ASSERT_NE(showList(), nullptr);
    // 599 seconds plus 1.2 passes the end of the period, so one ticket is granted and a new period
    // starts.
    seconds(1.2f);
    EXPECT_EQ(data->GetTickets(), 4);
    EXPECT_EQ(list->GetTicketLabel()->getString(), "4/5");
    int32_t saved = 0;
    // Read from the saved file and not from `data`, at the offset that useProfile writes. A grant
    // kept only in memory would fail here.
    std::memcpy(&saved, profileOnDisk().data() + profile::kTicketTime, 4);
    EXPECT_EQ(saved, data->Now()) << "the new period is not on disk";
    EXPECT_EQ(countdown(), "00:00");
    seconds(1);
    // One second into the new period leaves 599 seconds.
    EXPECT_EQ(countdown(), "09:59");

    // Every ticket in hand: nothing counts, and no timer shows.
    useProfile(3, 5, 5, 300);
    ASSERT_NE(showList(), nullptr);
    seconds(2);
    EXPECT_FALSE(list->GetCountdownLabel()->isVisible());
    EXPECT_FALSE(list->GetClock()->isVisible());
    EXPECT_FLOAT_EQ(list->GetElapsedSeconds(), 0) << "the countdown runs with full tickets";
    // A ticket spent starts the count, and the timer shows again.
    data->SetCurrentMapId(9);
    // No frame runs between this call and the checks, so spending the ticket must itself bring the
    // label and the clock back.
    ASSERT_TRUE(data->UseTicket());
    EXPECT_TRUE(list->GetCountdownLabel()->isVisible());
    EXPECT_TRUE(list->GetClock()->isVisible());
}

TEST_F(LevelListTest, TheRefreshOnReturningFromTheBackgroundReadsTheTicketClockAgain) {
    useProfile(3, 3, 5, 125);
    ASSERT_NE(showList(), nullptr);
    EXPECT_EQ(countdown(), "07:55");
    // 800 s in the background, where no frame runs: a ticket is due and 325 s of the next
    // period are gone.
    data->SetTicketTime(data->Now() - 925);
    // Only the stored time has moved so far. 925 is one full period of 600 and 325 more, so the
    // refresh must grant one ticket and show 600 - 325 = 275 seconds, 04:35.
    list->RefreshTickets();
    EXPECT_EQ(countdown(), "04:35");
    EXPECT_EQ(list->GetTicketLabel()->getString(), "4/5");
}

TEST_F(LevelListTest, ALongFrameNeverShowsANegativeTime) {
    useProfile(3, 3, 5, 599);
    ASSERT_NE(showList(), nullptr);
    // A single step of 1.5 seconds, where frames() would take many short ones. It carries the
    // count from 599 past 600, where a plain subtraction would give a time below zero.
    director->getScheduler()->update(1.5f);
    EXPECT_EQ(countdown().find('-'), std::string::npos) << countdown();
}

TEST_F(LevelListTest, TapsOnLevelsSpendATicketOrOpenTheTicketOffer) {
    useProfile(5, 0, 5, 10);
    ASSERT_NE(showList(), nullptr);
    // Index 6 is level 7, beyond the five open ones: neither a start nor an offer may follow.
    tapNode(list->GetLevelButton(6));  // locked
    EXPECT_EQ(mapStarts, 0);
    EXPECT_EQ(shops, 0);

    tapNode(list->GetLevelButton(1));  // level 2: free
    EXPECT_EQ(mapStarts, 1);
    EXPECT_EQ(data->GetCurrentMapId(), 2);
    // Starting a map gives up the current list, so a new one is shown before the next tap.
    EXPECT_EQ(LevelLayer::GetCurrent(), nullptr);

    ASSERT_NE(showList(), nullptr);
    const size_t before = list->getChildrenCount();
    tapNode(list->GetLevelButton(3));  // level 4: needs a ticket
    EXPECT_EQ(mapStarts, 1);
    EXPECT_EQ(shops, 1);
    EXPECT_EQ(list->getChildrenCount(), before + 2) << "the offer and the toast";
    // The tapped level is already the current map although the start was refused, and the list
    // stays the current one behind the offer.
    EXPECT_EQ(data->GetCurrentMapId(), 4);
    EXPECT_EQ(LevelLayer::GetCurrent(), list);
}

TEST_F(LevelListTest, ARowScrolledOutOfTheViewTakesNoTaps) {
    useProfile(30);
    data->levelCount = 30;
    ASSERT_NE(showList(), nullptr);
    // Level 1 sits above the view once the list is scrolled to the bottom; the top bar's
    // tap point is where the button is drawn, clipped away.
    list->GetScrollView()->jumpToBottom();
    frames(1);
    zuButton* first = list->GetLevelButton(0);
    const ge2d::Vec2 p = first->getParent()->convertToWorldSpace(first->getPosition());
    // The menu's centre is at 640, the view's centre 50 below it and its top edge 530 above that,
    // at 1120. If the button were still lower than this, the tap would say nothing about clipping.
    ASSERT_GT(p.y, 640 - 50 + 530) << "level 1 is still inside the view";
    const int tickets = data->GetTickets();
    tapNode(first);
    EXPECT_EQ(mapStarts, 0);
    EXPECT_EQ(data->GetTickets(), tickets);
}

// The current list must be forgotten in two ways: when the back key closes it, and when the scene
// goes while it is still open.
TEST_F(LevelListTest, BackClosesTheListAndLeavingForgetsIt) {
    useProfile(3);
    ASSERT_NE(showList(), nullptr);
    EXPECT_TRUE(backKey());
    EXPECT_EQ(LevelLayer::GetCurrent(), nullptr);
    EXPECT_EQ(list->getParent(), nullptr);
    ASSERT_NE(showList(), nullptr);
    leave();
    EXPECT_EQ(LevelLayer::GetCurrent(), nullptr);
}

}  // namespace
}  // namespace screen_test
