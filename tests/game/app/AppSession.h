#pragma once
// An in-process run of the program: the platform host headless with the real director, the
// program's application delegate with a scene of choice and the ad SDK's environment of this
// test (a loopback server that plays the SDK's endpoints, scratch folders, a manual clock),
// driven a frame at a time with touches and screenshots at design points. The SDK's clock
// moves with the frames, so its play times are the virtual clock's.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SdkServerTest.h"
#include "core/files/FileUtils.h"
#include "director/Director.h"
#include "game/app/AppDelegate.h"
#include "game/app/HostAppDelegate.h"
#include "game/app/PlayStart.h"
#include "game/app/Singletons.h"
#include "game/data/GameData.h"
#include "game/display/zuDisplay.h"
#include "game/screens/ShellServices.h"
#include "game/screens/zuGameCenter.h"
#include "platform/GEDirectorCaller.h"
#include "platform/PlatformHost.h"
#include "platform/RunLoop.h"
#include "scene/Scene.h"
#include "scene/events/EventCustom.h"
#include "scene/events/EventDispatcher.h"

namespace kolva::test {

class AppSession : public wqtest::SdkServerTest {
protected:
    void SetUp() override {
        SdkServerTest::SetUp();
        // The owners of the player's files, made over the run's own files as the program makes them.
        GameData::CreateInstance(runFiles());
        zuGameCenter::Create(runFiles());
        ge2d::platform::RunLoop::current()->reset();
        ge2d::GEDirectorCaller::destroy();
        options.headless = true;
        // The design area 720 x 1280 at half scale: design points and pixels differ.
        options.width = 360;
        options.height = 640;
        options.frames = 1000000;  // the run ends when the test says
        options.resourceRoot = std::string(GE_BINARY_DIR) + "/bin";
    }

    void TearDown() override {
        if (host) host->finish();
        host.reset();
        app.reset();  // stops the SDK
        if (ge2d::Director::hasInstance()) {
            ge2d::Director::getInstance()->end();
            ge2d::Director::getInstance()->mainLoop();
        }
        ge2d::GEDirectorCaller::destroy();
        ge2d::platform::RunLoop::current()->reset();
        // The game's layers as a fresh process has them, whatever the run left.
        ResetAppLayer();
        ResetShellLayer();
        ResetPlayLayer();
        ge2d::FileUtils::destroyInstance();
        SdkServerTest::TearDown();
    }

    // The test's settings with the shipped list the build wrote; the server's hosts when
    // `online`.
    WQSettings runSettings(bool online) {
        WQSettings s = online ? serverSettings() : settings();
        s.bundleFolder = options.resourceRoot + "/res";
        EXPECT_TRUE(std::filesystem::exists(s.bundleFolder + "/lvpromo.plist"))
            << "missing " << s.bundleFolder << "/lvpromo.plist: build the 'assets' target first";
        EXPECT_TRUE(std::filesystem::exists(s.bundleFolder + "/game.data"))
            << "missing " << s.bundleFolder << "/game.data: build the 'assets' target first";
        return s;
    }

    void launch(HostAppDelegate::SceneFactory makeScene, const WQSettings& s) {
        app = std::make_unique<HostAppDelegate>(std::move(makeScene), environment(s));
        start(s);
    }

    // The game from launch: the logo, then the first screen.
    void launchGame(const WQSettings& s) {
        app = std::make_unique<AppDelegate>(environment(s));
        start(s);
    }

    void start(const WQSettings&) {
        host = std::make_unique<ge2d::platform::PlatformHost>(options);
        ASSERT_TRUE(host->launch(*app));
        auto sdkClock = clock;
        ge2d::Director::getInstance()->getEventDispatcher()->addCustomListener(
            ge2d::Director::EVENT_AFTER_DRAW, [sdkClock](ge2d::EventCustom*) {
                sdkClock->advance(ge2d::Director::getInstance()->getDeltaTime());
            });
        frames(1);
    }

    void lifeCycle(ge2d::platform::InputAction::Kind kind) {
        ge2d::platform::InputAction action;
        action.kind = kind;
        host->perform(action);
    }

    // Of a batch of frames only the last is drawn: the one a screenshot reads or a touch lands
    // on. The others are stepped without their picture (the director's test hook); the game
    // runs the same.
    void frames(int n) { step(n, true); }
    // Frames of which none is drawn, for a stretch that ends in more frames before the next
    // screenshot or touch.
    void undrawnFrames(int n) { step(n, false); }
    void step(int n, bool drawLast) {
        for (int i = 0; i < n; ++i) {
            awaitTransfers();
            if (ge2d::Director::hasInstance())
                ge2d::Director::getInstance()->setDrawSkipped(!drawLast || i + 1 < n);
            ge2d::platform::RunLoop::current()->runOnce();
        }
        if (ge2d::Director::hasInstance()) ge2d::Director::getInstance()->setDrawSkipped(false);
    }

    // The SDK's loopback transfers end before the next frame, as if the network were instant
    // next to the virtual clock: what a run has done by frame N never hangs on how fast the
    // machine answered. The wait is for a state (nothing pending); the guard only stops a hang.
    void awaitTransfers() {
        if (!WQRuntime::exists()) return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangGuardSeconds);
        while (WQRuntime::get().http().pending() > 0) {
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "an SDK transfer never ended";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Frames until done() holds; false after `limit` frames of the virtual clock.
    bool framesUntil(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }

    void touch(ge2d::platform::InputAction::Kind kind, float x, float y) {
        ge2d::platform::InputAction action;
        action.kind = kind;
        action.touchId = 1;
        action.x = x;
        action.y = y;
        action.inDesignUnits = true;
        host->perform(action);
    }
    void tap(float x, float y) {
        touch(ge2d::platform::InputAction::Kind::TOUCH_BEGIN, x, y);
        touch(ge2d::platform::InputAction::Kind::TOUCH_END, x, y);
    }
    void tap(const ge2d::Vec2& p) { tap(p.x, p.y); }

    // Writes the last frame to dir + name and keeps its pixels for pixel().
    void screenshot(const std::string& name) {
        const std::string path = dir + name;
        ge2d::platform::InputAction action;
        action.kind = ge2d::platform::InputAction::Kind::SCREENSHOT;
        action.text = path;
        host->perform(action);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << "no screenshot at " << path;
        image.format = PNG_FORMAT_RGBA;
        shot.assign(PNG_IMAGE_SIZE(image), 0);
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, shot.data(), 0, nullptr));
        shotWidth = int(image.width);
        shotHeight = int(image.height);
    }

    // RGBA of the last screenshot at a design point.
    std::array<int, 4> pixel(float x, float y) const {
        const ge2d::Vec2 p = host->designToViewPoints(x, y);
        const int px = int(std::floor(p.x)), py = int(std::floor(p.y));
        std::array<int, 4> out{-1, -1, -1, -1};
        if (px < 0 || py < 0 || px >= shotWidth || py >= shotHeight) return out;
        for (int i = 0; i < 4; ++i)
            out[size_t(i)] = shot[(size_t(py) * size_t(shotWidth) + size_t(px)) * 4 + size_t(i)];
        return out;
    }

    // The running scene's first child of type T, or null.
    template <class T>
    T* find() const {
        ge2d::Scene* scene = ge2d::Director::getInstance()->getRunningScene();
        if (!scene) return nullptr;
        for (ge2d::Node* child : scene->getChildren())
            if (auto* hit = dynamic_cast<T*>(child)) return hit;
        return nullptr;
    }

    // The log lines that start with `prefix`, in order, without their line ends.
    std::vector<std::string> logLines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (std::string l : log()) {
            while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        }
        return out;
    }

    ge2d::platform::LaunchOptions options;
    std::unique_ptr<ge2d::Application> app;
    std::unique_ptr<ge2d::platform::PlatformHost> host;
    std::vector<uint8_t> shot;
    int shotWidth = 0, shotHeight = 0;
};

// True when each channel is within `tolerance` of the colour.
// The first scene of a run of map 4 on the in-play screen, for launch().
inline ge2d::Scene* levelFourRun() {
    PlayOptions options;
    options.map = "4";
    return startPlay(options);
}

inline bool near(const std::array<int, 4>& px, int r, int g, int b, int tolerance = 2) {
    return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance &&
           std::abs(px[2] - b) <= tolerance;
}

}  // namespace kolva::test
