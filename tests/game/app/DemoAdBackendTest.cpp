// The demo network on its own: the events it sends for each way a card can end, its
// readiness around a show, and its loads.

#include "AppSession.h"
#include "game/app/HostScene.h"
#include "game/app/adverts/DemoAdBackend.h"
#include "game/app/adverts/DemoAdCard.h"

namespace kolva::test {
namespace {

// Each test runs against the headless app with a one-colour scene already on screen, and the
// backend reports through a callback into a list the tests compare. A show puts a card up, frames
// move the virtual clock, and a tap or a scene change ends it. The order is launch, start, show,
// step, end, then check the list and the card.
ge2d::Scene* plainScene() {
    return HostScene::create(ge2d::Color3B(255, 255, 245), false);
}

class DemoAdBackendRun : public AppSession {
protected:
    void SetUp() override {
        AppSession::SetUp();
        launch(plainScene, runSettings(false));
        backend = std::make_shared<DemoAdBackend>();
        backend->start(WQJson::object(), [this](const std::string& event, const WQJson& details) {
            // An event without details is stored as its bare name, otherwise the dumped JSON
            // follows after a space, as in videoCompleted {"skipped":true}.
            events.push_back(details.empty() ? event : event + " " + details.dump());
        });
    }
    std::shared_ptr<DemoAdBackend> backend;
    std::vector<std::string> events;
};

TEST_F(DemoAdBackendRun, EachEndOfTheCardSendsItsEvents) {
    enum class End { Close, ReplaceScene };
    // The frame counts pin the boundary: a close after 299 frames is still skipped, after 300 it
    // is watched. At 400 the card is still up, and losing its scene then still counts as watched.
    struct Case {
        const char* name;
        int frames;
        End end;
        std::vector<std::string> events;
    } cases[] = {
        {"closed early", 60, End::Close, {"willShow", "videoCompleted {\"skipped\":true}", "hidden"}},
        {"closed at the last frame",
         299,
         End::Close,
         {"willShow", "videoCompleted {\"skipped\":true}", "hidden"}},
        {"watched", 300, End::Close, {"willShow", "videoCompleted {\"skipped\":false}", "hidden"}},
        {"scene replaced",
         60,
         End::ReplaceScene,
         {"willShow", "videoCompleted {\"skipped\":true}", "hidden"}},
        {"scene replaced after",
         400,
         End::ReplaceScene,
         {"willShow", "videoCompleted {\"skipped\":false}", "hidden"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One backend serves all the cases, so the list is emptied here and the card must be gone
        // before the next case.
        events.clear();
        ASSERT_TRUE(backend->isReady("video"));
        ASSERT_TRUE(backend->show("video", WQJson::object()));
        EXPECT_FALSE(backend->isReady("video")) << "one card at a time";
        EXPECT_FALSE(backend->show("video", WQJson::object()));
        frames(c.frames);
        if (c.end == End::Close) {
            tap(backend->card()->closeButtonCentre());
        } else {
            ge2d::Director::getInstance()->replaceScene(plainScene());
            // The director swaps scenes on its next frame, so the card goes only then.
            frames(1);
        }
        EXPECT_EQ(backend->card(), nullptr);
        EXPECT_EQ(events, c.events);
        frames(1);
    }
}

TEST_F(DemoAdBackendRun, ATapBesideTheCloseButtonKeepsTheCardAndEachSlotLoadsOnce) {
    ASSERT_TRUE(backend->show("video", WQJson::object()));
    DemoAdCard* card = backend->card();
    const ge2d::Vec2 close = card->closeButtonCentre();
    tap(close.x - 120, close.y - 120);
    tap(360, 640);
    frames(1);
    EXPECT_EQ(backend->card(), card);
    // About 36 points off the centre, since 30 and 20 are the offsets; this still closes the card.
    tap(close.x - 30, close.y + 20);  // within a finger's width
    EXPECT_EQ(backend->card(), nullptr);

    events.clear();
    backend->load("video");
    backend->load("video");
    backend->load("rewarded");
    // Three loads give two events, because the repeated "video" adds none.
    EXPECT_EQ(events, (std::vector<std::string>{"fetchCompleted", "fetchCompleted"}));
}

TEST_F(DemoAdBackendRun, WithoutASceneNothingIsReadyAndAGoneBackendTakesItsCardAlong) {
    auto nowhere = std::make_shared<DemoAdBackend>([] { return static_cast<ge2d::Node*>(nullptr); });
    EXPECT_FALSE(nowhere->isReady("video"));
    EXPECT_FALSE(nowhere->show("video", WQJson::object()));

    ASSERT_TRUE(backend->show("video", WQJson::object()));
    ASSERT_NE(find<DemoAdCard>(), nullptr);
    // The card must leave the scene within this call, before another frame runs.
    backend.reset();
    EXPECT_EQ(find<DemoAdCard>(), nullptr);
    frames(2);
}

}  // namespace
}  // namespace kolva::test
