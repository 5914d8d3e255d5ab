// The cross-promotion offer drawn with engine nodes: where its parts go for pictures of
// several shapes, what a frame shows, which touches reach the SDK's tap and close, and the
// picture decoded off the engine thread.

#include <png.h>

#include <cstring>
#include <thread>

#include "AppSession.h"
#include "game/app/HostScene.h"
#include "game/app/adverts/CrossPromoView.h"

namespace kolva::test {
namespace {

TEST(CrossPromoLayoutTest, TheFrameIsThreeQuartersThePictureKeepsItsShapeTheCloseSitsOnTheCorner) {
    struct Case {
        float w, h;
        ge2d::Rect picture;
    } cases[] = {
        {200, 100, ge2d::Rect(90, 505, 540, 270)},      // widened to the frame's width
        {100, 400, ge2d::Rect(240, 160, 240, 960)},     // raised to the frame's height
        {2000, 500, ge2d::Rect(90, 572.5f, 540, 135)},  // shrunk to the screen first, shape kept
        {0, 0, ge2d::Rect()},
    };
    const ge2d::Rect screen(0, 0, 720, 1280);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const CrossPromoLayout l = CrossPromoLayout::of(screen, c.w, c.h);
        EXPECT_TRUE(l.frame.equals(ge2d::Rect(90, 160, 540, 960)));
        EXPECT_FLOAT_EQ(l.picture.origin.x, c.picture.origin.x);
        EXPECT_FLOAT_EQ(l.picture.origin.y, c.picture.origin.y);
        EXPECT_FLOAT_EQ(l.picture.size.width, c.picture.size.width);
        EXPECT_FLOAT_EQ(l.picture.size.height, c.picture.size.height);
        EXPECT_EQ(l.closeCentre, ge2d::Vec2(630, 1120));
        EXPECT_FLOAT_EQ(l.closeDiameter, 48);  // 24 points
        EXPECT_FLOAT_EQ(l.border, 10);         // 5 points
    }
    // A screen that does not start at the origin moves everything with it.
    const CrossPromoLayout moved = CrossPromoLayout::of(ge2d::Rect(10, 20, 720, 1280), 200, 100);
    EXPECT_TRUE(moved.frame.equals(ge2d::Rect(100, 180, 540, 960)));
    EXPECT_EQ(moved.closeCentre, ge2d::Vec2(640, 1140));
}

// A PNG of w x h in one colour.
std::string solidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = r, pixels[i + 1] = g, pixels[i + 2] = b, pixels[i + 3] = 255;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    return out;
}

using CrossPromoViewRun = AppSession;

// Runs a decoding on a thread of its own and waits for it: off the engine thread, and done
// by the time present returns (its picture joins the offer at the next frame).
void decodeAside(std::function<void()> job) {
    std::thread(std::move(job)).join();
}

TEST_F(CrossPromoViewRun, TheOfferIsDrawnOverTheDimmedSceneAndOnlyItsFrameAndCloseButtonAnswer) {
    launch([] { return static_cast<ge2d::Scene*>(HostScene::create(ge2d::Color3B(255, 255, 245), false)); },
           runSettings(false));
    CrossPromoPresenter presenter;
    int taps = 0, closes = 0;
    WQCPADPicture picture{solidPng(200, 100, 220, 30, 30), 200, 100};
    presenter.present(
        picture, [&] { ++taps; }, [&] { ++closes; });
    ASSERT_NE(presenter.view(), nullptr);
    ASSERT_TRUE(framesUntil([&] { return presenter.pictureShown(); })) << "the picture decoded";
    frames(1);
    screenshot("offer.png");
    // Black at 0.75 over the scene leaves a quarter of it.
    EXPECT_TRUE(near(pixel(40, 40), 64, 64, 61)) << "the dimmed scene";
    EXPECT_TRUE(near(pixel(360, 640), 220, 30, 30)) << "the picture";
    EXPECT_TRUE(near(pixel(360, 1000), 0, 0, 0)) << "the frame around the picture";
    EXPECT_TRUE(near(pixel(94, 1000), 255, 255, 255)) << "the left border";
    EXPECT_TRUE(near(pixel(360, 1116), 255, 255, 255)) << "the top border";
    EXPECT_TRUE(near(pixel(630, 1104), 27, 129, 201)) << "the close button's disc";

    tap(40, 40);  // outside the frame: nothing
    EXPECT_EQ(taps + closes, 0);
    tap(360, 640);
    tap(150, 300);
    EXPECT_EQ(taps, 2);
    ASSERT_NE(presenter.view(), nullptr) << "a tap leaves the offer up";
    tap(645, 1135);  // on the button, outside the frame
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(taps, 2);

    presenter.dismiss();
    EXPECT_EQ(presenter.view(), nullptr);
    frames(1);
    screenshot("after.png");
    EXPECT_TRUE(near(pixel(360, 640), 255, 255, 245)) << "the scene is back";
}

TEST_F(CrossPromoViewRun, ACloseThatDismissesFromInsideTheTouchAndAPictureThatCannotBeDrawn) {
    launch([] { return static_cast<ge2d::Scene*>(HostScene::create(ge2d::Color3B(255, 255, 245), false)); },
           runSettings(false));
    CrossPromoPresenter presenter({}, decodeAside);
    int closes = 0;
    // As the SDK does: the close dismisses the view while its touch is being handled.
    WQCPADPicture broken{"not a png", 40, 20};
    presenter.present(
        broken, [] {},
        [&] {
            ++closes;
            presenter.dismiss();
        });
    ASSERT_NE(presenter.view(), nullptr) << "the frame and its close button show without the picture";
    frames(1);
    screenshot("broken.png");
    EXPECT_TRUE(near(pixel(360, 640), 0, 0, 0)) << "an empty frame";
    EXPECT_TRUE(logHas("ADS: the cross-promotion picture (9 bytes) cannot be drawn"));
    tap(630, 1120);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(presenter.view(), nullptr);

    // With no scene to show on, the offer closes at once so the SDK does not wait for ever.
    CrossPromoPresenter nowhere([] { return static_cast<ge2d::Node*>(nullptr); });
    int gone = 0;
    nowhere.present(
        WQCPADPicture{solidPng(4, 4, 0, 0, 0), 4, 4}, [] {}, [&] { ++gone; });
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(nowhere.view(), nullptr);
}

TEST_F(CrossPromoViewRun, ThePictureIsDecodedOffTheEngineThreadAndOnlyForTheOfferOnScreen) {
    launch([] { return static_cast<ge2d::Scene*>(HostScene::create(ge2d::Color3B(255, 255, 245), false)); },
           runSettings(false));
    std::vector<std::function<void()>> held;
    CrossPromoPresenter presenter({}, [&](std::function<void()> job) { held.push_back(std::move(job)); });
    presenter.present(
        WQCPADPicture{solidPng(200, 100, 220, 30, 30), 200, 100}, [] {}, [] {});
    // Handed away whole: the engine thread decoded nothing, and the offer shows without it.
    ASSERT_EQ(held.size(), 1u);
    frames(2);
    screenshot("decoding.png");
    EXPECT_FALSE(presenter.pictureShown());
    EXPECT_TRUE(near(pixel(360, 640), 0, 0, 0)) << "the empty frame while the picture decodes";
    decodeAside(held[0]);
    frames(1);
    screenshot("decoded.png");
    EXPECT_TRUE(presenter.pictureShown());
    EXPECT_TRUE(near(pixel(360, 640), 220, 30, 30)) << "the picture";

    // A decoding that ends after its offer was replaced is dropped, whatever the order.
    presenter.present(
        WQCPADPicture{solidPng(200, 100, 220, 30, 30), 200, 100}, [] {}, [] {});
    presenter.present(
        WQCPADPicture{solidPng(200, 100, 30, 160, 60), 200, 100}, [] {}, [] {});
    ASSERT_EQ(held.size(), 3u);
    decodeAside(held[2]);
    decodeAside(held[1]);
    frames(2);
    screenshot("replaced.png");
    EXPECT_TRUE(presenter.pictureShown());
    EXPECT_TRUE(near(pixel(360, 640), 30, 160, 60)) << "the offer on screen shows its own picture";
}

}  // namespace
}  // namespace kolva::test
