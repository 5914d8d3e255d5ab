// The platform host driving the real director headless: touches from scripts and batches,
// focus loss, the back key, the accelerometer, the life cycle, the virtual clock,
// screenshots and the layout record.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/Log.h"
#include "core/base/NotificationCenter.h"
#include "core/files/FileUtils.h"
#include "core/files/PlatformPaths.h"
#include "core/services/FontDefinition.h"
#include "director/Application.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "scene/events/EventAcceleration.h"
#include "scene/events/EventCustom.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventKeyboard.h"
#include "scene/events/EventListenerAcceleration.h"
#include "scene/events/EventListenerCustom.h"
#include "scene/events/EventListenerKeyboard.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/TextInputDispatcher.h"
#include "scene/events/Touch.h"
#include "renderer/GLStateTracker.h"
#include "platform/Device.h"
#include "renderer/FrameBuffer.h"
#include "platform/GEDirectorCaller.h"
#include "platform/GEEAGLView.h"
#include "platform/GLViewImpl.h"
#include "platform/PlatformHost.h"
#include "platform/PlatformScreen.h"
#include "platform/RunLoop.h"
#include "scene/ClippingNode.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "support/ForeignEntries.h"
#include "support/TestEnv.h"
#include "text/Label.h"

namespace ge2d::platform {
namespace {

struct TouchRecord {
    int phase;  // EventTouch::EventCode
    int slot;
    float x, y;
};

// Sets the director up as the game does and records what reaches it.
class RecordingApp : public Application {
public:
    bool applicationDidFinishLaunching() override {
        Director* director = Director::getInstance();
        GLView* glView = director->getOpenGLView();
        director->setAnimationInterval(1.0f / 60);
        director->setProjection(Director::Projection::_2D);
        // The default framebuffer is cleared last each frame: its colour is what shows.
        experimental::FrameBuffer::getOrCreateDefaultFBO(glView)->setClearColor(
            Color4F(0.2f, 0.4f, 0.6f, 1.0f));
        const Size& frame = glView->getFrameSize();
        glView->setDesignResolutionSize(frame.width * 1280.0f / frame.height, 1280.0f,
                                        ResolutionPolicy::NO_BORDER);
        listen(director->getEventDispatcher());
        director->runWithScene(Scene::create());
        return true;
    }
    void applicationDidEnterBackground() override {
        calls.push_back("background");
        Director::getInstance()->stopAnimation();
    }
    void applicationWillEnterForeground() override {
        calls.push_back("foreground");
        Director::getInstance()->startAnimation();
    }

    std::vector<std::string> calls;
    std::vector<TouchRecord> touches;
    std::vector<std::pair<int, bool>> keys;
    std::vector<Acceleration> samples;
    std::vector<float> deltas;  // one per drawn frame
    size_t framesAtBackground = 0;

private:
    void recordTouch(int phase, Touch* t) {
        Vec2 p = t->getLocation();
        touches.push_back({phase, t->getID(), p.x, p.y});
    }
    void listen(EventDispatcher* d) {
        auto* t = EventListenerTouchAllAtOnce::create();
        t->onTouchesBegan = [this](const std::vector<Touch*>& ts, Event*) {
            for (Touch* x : ts) recordTouch(0, x);
        };
        t->onTouchesMoved = [this](const std::vector<Touch*>& ts, Event*) {
            for (Touch* x : ts) recordTouch(1, x);
        };
        t->onTouchesEnded = [this](const std::vector<Touch*>& ts, Event*) {
            for (Touch* x : ts) recordTouch(2, x);
        };
        t->onTouchesCancelled = [this](const std::vector<Touch*>& ts, Event*) {
            for (Touch* x : ts) recordTouch(3, x);
        };
        d->addListenerWithFixedPriority(t, 1);
        auto* k = EventListenerKeyboard::create();
        k->onKeyPressed = [this](EventKeyboard::KeyCode c, Event*) {
            keys.push_back({static_cast<int>(c), true});
        };
        k->onKeyReleased = [this](EventKeyboard::KeyCode c, Event*) {
            keys.push_back({static_cast<int>(c), false});
        };
        d->addListenerWithFixedPriority(k, 1);
        auto* a =
            EventListenerAcceleration::create([this](Acceleration* acc, Event*) { samples.push_back(*acc); });
        d->addListenerWithFixedPriority(a, 1);
        d->addCustomListener(Director::EVENT_AFTER_DRAW, [this](EventCustom*) {
            deltas.push_back(Director::getInstance()->getDeltaTime());
        });
    }
};

class PlatformHostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::current()->reset();
        GEDirectorCaller::destroy();
        dir = test::scratchDir();
        options.headless = true;
        options.width = 360;
        options.height = 640;
    }
    void TearDown() override {
        if (Director::hasInstance()) {
            Director::getInstance()->end();
            Director::getInstance()->mainLoop();
        }
        GEDirectorCaller::destroy();
        RunLoop::current()->reset();
    }
    // Runs a whole headless session on a script; returns the exit status.
    int runScript(const std::string& text) {
        options.scriptPath = dir + "script.txt";
        std::ofstream(options.scriptPath) << text;
        PlatformHost host(options);
        return host.run(app);
    }
    // Launches for manual driving: a long wait keeps the default script from ending.
    void launch(PlatformHost* host) {
        ASSERT_TRUE(host->launch(app));
        RunLoop::current()->runOnce();
    }

    LaunchOptions options;
    RecordingApp app;
    std::string dir;
};

using PlatformHostTouches = PlatformHostFixture;
using PlatformHostLifeCycle = PlatformHostFixture;
using PlatformHostClock = PlatformHostFixture;
using PlatformHostScreenshot = PlatformHostFixture;

TEST_F(PlatformHostTouches, ScriptTouchesArriveAtTheirDesignPoints) {
    // Frame sizes with the design height 1280 at several scales; the design width follows
    // the frame's aspect ratio, so the mapping is exact.
    const std::pair<int, int> frames[] = {{720, 1280}, {360, 640}, {400, 1280}, {1080, 1920}};
    for (auto [w, h] : frames) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        options.width = w;
        options.height = h;
        app.touches.clear();
        ASSERT_EQ(runScript("tap 100 200\nwait 1\ndrag 300 640 340 700 2\n"), 0);
        const TouchRecord expected[] = {
            {0, 0, 100, 200}, {2, 0, 100, 200}, {0, 0, 300, 640},
            {1, 0, 320, 670}, {1, 0, 340, 700}, {2, 0, 340, 700},
        };
        ASSERT_EQ(app.touches.size(), std::size(expected));
        for (size_t i = 0; i < app.touches.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(app.touches[i].phase, expected[i].phase);
            EXPECT_EQ(app.touches[i].slot, expected[i].slot);
            EXPECT_FLOAT_EQ(app.touches[i].x, expected[i].x);
            EXPECT_FLOAT_EQ(app.touches[i].y, expected[i].y);
        }
        EXPECT_EQ(GLView::getLiveTouchCount(), 0);
    }
}

TEST_F(PlatformHostTouches, BatchesAboveTenAreSplitSoNoTouchIsLost) {
    options.frames = 1000000;
    PlatformHost host(options);
    launch(&host);
    std::vector<GEEAGLView::PlatformTouch> fingers;
    for (int i = 0; i < 12; ++i) fingers.push_back({100 + i, 10.0f * i, 20.0f});
    host.getView()->touchesBegan(fingers);
    EXPECT_EQ(GLView::getLiveTouchCount(), 12);
    host.getView()->touchesEnded(fingers);
    EXPECT_EQ(GLView::getLiveTouchCount(), 0);
    ASSERT_EQ(app.touches.size(), 24u);
    EXPECT_EQ(app.touches[11].phase, 0);
    EXPECT_EQ(app.touches[23].phase, 2);
    host.finish();
}

TEST_F(PlatformHostTouches, FocusLossCancelsTheTouchesStillDown) {
    options.frames = 1000000;
    PlatformHost host(options);
    launch(&host);
    InputAction down;
    down.kind = InputAction::Kind::TOUCH_BEGIN;
    down.touchId = 5;
    down.x = 50;
    down.y = 60;
    down.inDesignUnits = true;
    host.perform(down);
    EXPECT_EQ(GLView::getLiveTouchCount(), 1);
    InputAction focusLost;
    focusLost.kind = InputAction::Kind::CANCEL_ALL_TOUCHES;
    host.perform(focusLost);
    EXPECT_EQ(GLView::getLiveTouchCount(), 0);
    ASSERT_EQ(app.touches.size(), 2u);
    EXPECT_EQ(app.touches[1].phase, 3);
    EXPECT_FLOAT_EQ(app.touches[1].x, 50);
    EXPECT_FLOAT_EQ(app.touches[1].y, 60);
    // The end that comes later finds no touch and changes nothing.
    down.kind = InputAction::Kind::TOUCH_END;
    host.perform(down);
    EXPECT_EQ(app.touches.size(), 2u);
    host.finish();
}

TEST_F(PlatformHostTouches, BackKeyAndAccelerometerReachTheirListeners) {
    ASSERT_EQ(runScript("key back\naccel 0.1 0.2 0.3\n"), 0);
    EXPECT_EQ(app.keys, (std::vector<std::pair<int, bool>>{{6, true}, {6, false}}));
    // Nobody turned the accelerometer on: the sample is dropped.
    EXPECT_TRUE(app.samples.empty());

    Device::setAccelerometerEnabled(true);
    ASSERT_EQ(runScript("wait 3\naccel 0.1 0.2 0.3\n"), 0);
    Device::setAccelerometerEnabled(false);
    ASSERT_EQ(app.samples.size(), 1u);
    EXPECT_DOUBLE_EQ(app.samples[0].x, 0.1f);
    EXPECT_DOUBLE_EQ(app.samples[0].y, 0.2f);
    EXPECT_DOUBLE_EQ(app.samples[0].z, 0.3f);
    EXPECT_DOUBLE_EQ(app.samples[0].timestamp, 3.0 / 60);
}

TEST_F(PlatformHostLifeCycle, BackgroundOnceForegroundAndQuitThroughBackground) {
    ASSERT_EQ(runScript("wait 2\nbackground\nbackground\nwait 5\nforeground\nwait 2\nforeground\n"), 0);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"background", "foreground", "background"}));
    // The quit purged the director, ended the view and the frame driver.
    EXPECT_FALSE(Director::hasInstance());
    EXPECT_EQ(RunLoop::current()->getDisplayLinkCount(), 0u);
}

TEST_F(PlatformHostLifeCycle, StepsAndInterruptionsArePostedForTheSoundStack) {
    std::vector<std::string> heard;
    int owner = 0;
    auto* center = NotificationCenter::defaultCenter();
    for (const char* name :
         {kApplicationWillResignActiveNotification, kApplicationDidBecomeActiveNotification,
          kApplicationWillTerminateNotification}) {
        center->addObserver(&owner, name, [&heard](const Notification& n) { heard.push_back(n.name); });
    }
    center->addObserver(&owner, kAudioSessionInterruptionNotification, [&heard](const Notification& n) {
        heard.push_back(n.userInfo.at("type").asInt() == kAudioInterruptionBegan ? "began" : "ended");
    });
    int status = runScript("wait 1\ninterrupt begin\nbackground\nwait 1\nforeground\ninterrupt end\n");
    center->removeObserver(&owner);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(heard,
              (std::vector<std::string>{
                  "began", kApplicationWillResignActiveNotification, kApplicationDidBecomeActiveNotification,
                  "ended", kApplicationWillResignActiveNotification, kApplicationWillTerminateNotification}));
    EXPECT_EQ(app.calls, (std::vector<std::string>{"background", "foreground", "background"}));
}

TEST_F(PlatformHostClock, FramesAreOneSixtiethApartAndStopInTheBackground) {
    ASSERT_EQ(runScript("wait 4\nbackground\nwait 10\nforeground\nwait 3\n"), 0);
    // Refreshes 0..3 draw (refresh 0 twice: the first layout draws at once), 4..13 draw
    // nothing, 14..16 draw again; the first frame after the return has no delta.
    const float s = static_cast<float>(1.0 / 60);
    const std::vector<float> expected = {0, 0, s, s, s, 0, s, s};
    ASSERT_EQ(app.deltas.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(app.deltas[i], expected[i]) << i;
}

// Reads a PNG into RGBA rows, top first.
bool readPng(const std::string& path, std::vector<uint8_t>* rgba, int* w, int* h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(image));
    *w = static_cast<int>(image.width);
    *h = static_cast<int>(image.height);
    return png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr) != 0;
}

TEST_F(PlatformHostScreenshot, WritesTheLastFrameAndFailsTheRunWhenItCannot) {
    ASSERT_EQ(runScript("wait 2\nscreenshot " + dir + "shot.png\n"), 0);
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(readPng(dir + "shot.png", &rgba, &w, &h));
    EXPECT_EQ(w, 360);
    EXPECT_EQ(h, 640);
    // The empty scene shows the clear colour everywhere.
    for (size_t px : {size_t{0}, size_t{320 * 360 + 180}, size_t{640 * 360 - 1}}) {
        EXPECT_EQ(rgba[px * 4 + 0], 51) << px;
        EXPECT_EQ(rgba[px * 4 + 1], 102) << px;
        EXPECT_EQ(rgba[px * 4 + 2], 153) << px;
        EXPECT_EQ(rgba[px * 4 + 3], 255) << px;
    }
    EXPECT_EQ(runScript("screenshot " + dir + "no/such/folder/shot.png\n"), 1);
}

// A dark scene with a white label, a grey square drawn over the label's right end, a
// second label inside a clipping node, and two names whose characters come from several
// faces.
class LayoutApp : public RecordingApp {
public:
    bool applicationDidFinishLaunching() override {
        RecordingApp::applicationDidFinishLaunching();
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::createWithColor(Color4B(20, 20, 60, 255)));
        Label* label = Label::createWithTTF("Hello", "arlrdbd.ttf", 80);
        if (!label) return false;
        label->setName("greeting");
        label->setPosition(Vec2(300, 700));
        scene->addChild(label);
        Sprite* square = Sprite::create();
        square->setTextureRect(Rect(0, 0, 60, 60));
        square->setColor(Color3B(128, 128, 128));
        square->setPosition(Vec2(420, 700));
        scene->addChild(square);
        ClippingNode* clip = ClippingNode::create(Sprite::create());
        static_cast<Sprite*>(clip->getStencil())->setTextureRect(Rect(0, 0, 100, 100));
        clip->setPosition(Vec2(100, 200));
        Label* clipped = Label::createWithTTF("Clipped", "arlrdbd.ttf", 40);
        clipped->setPosition(Vec2(50, 50));
        clipped->setScale(0.5f);
        clip->addChild(clipped);
        scene->addChild(clip);
        const struct {
            const char* name;
            const char* text;
            const char* face;
        } names[] = {{"latin", "Zo\u00eb \u9f8d\n\uE000\U0001F600", "arlrdbd.ttf"},
                     {"chinese", "\u5c0fZo\u00eb\u0531", "tecuyuanti.ttf"}};
        float y = 1000;
        for (const auto& n : names) {
            Label* name = Label::createWithTTF(n.text, n.face, 40);
            if (!name) return false;
            name->setName(n.name);
            name->setPosition(Vec2(300, y -= 120));
            scene->addChild(name);
        }
        Director::getInstance()->replaceScene(scene);
        return true;
    }
};

// The lines of a layout record that hold `word`.
std::vector<std::string> linesWith(const std::string& path, const std::string& word) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.find(word) != std::string::npos) lines.push_back(line);
    }
    return lines;
}

TEST_F(PlatformHostScreenshot, LayoutRecordsTheNodesAndTheFrameWithAndWithoutLabels) {
    const std::string stage = std::string(GE_BINARY_DIR) + "/res-stage/";
    ASSERT_TRUE(std::ifstream(stage + "arlrdbd.ttf").good())
        << "missing " << stage << "arlrdbd.ttf: build the 'assets' target first";
    const std::string loose = std::string(GE_BINARY_DIR) + "/bin/res/";  // the fallback collection
    ASSERT_TRUE(std::ifstream(loose + "system_cjk.ttc").good())
        << "missing " << loose << "system_cjk.ttc: build the 'assets' target first";
    const std::vector<std::string> saved = FileUtils::getInstance()->getSearchPaths();
    FileUtils::getInstance()->addSearchPath(stage);
    FileUtils::getInstance()->addSearchPath(loose);
    LayoutApp layoutApp;
    options.scriptPath = dir + "script.txt";
    const std::string base = dir + "screen";
    std::ofstream(options.scriptPath) << "wait 2\nlayout " << base << "\nscreenshot " << dir << "after.png\n";
    int status = 0;
    {
        PlatformHost host(options);
        status = host.run(layoutApp);
    }
    FileUtils::getInstance()->setSearchPaths(saved);
    ASSERT_EQ(status, 0);

    // The label: its text, colour, drawn size, letters and box; the square drawn after it; the
    // clipped label with its clip (and its half scale in its size), the others with none.
    const std::vector<std::string> greeting = linesWith(base + ".txt", "name \"greeting\"");
    ASSERT_EQ(greeting.size(), 1u);
    EXPECT_NE(greeting[0].find(" kind label "), std::string::npos) << greeting[0];
    EXPECT_NE(greeting[0].find(" clip none "), std::string::npos) << greeting[0];
    EXPECT_NE(greeting[0].find(" fill 255 255 255 outline 0 0 0 0 size 80.0 letters 5 "), std::string::npos)
        << greeting[0];
    EXPECT_NE(greeting[0].find(" text \"Hello\""), std::string::npos) << greeting[0];
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(
        std::sscanf(greeting[0].c_str() + greeting[0].find(" box "), " box %f %f %f %f", &x0, &y0, &x1, &y1),
        4);
    EXPECT_LT(x0, 200);
    EXPECT_GT(x1, 400);
    EXPECT_LT(y0, 700);
    EXPECT_GT(y1, 720);
    int labelId = -1, squareId = -1;
    std::sscanf(greeting[0].c_str(), "node %d", &labelId);
    const std::vector<std::string> squares = linesWith(base + ".txt", "box 390.0 670.0 450.0 730.0");
    ASSERT_EQ(squares.size(), 1u);
    EXPECT_NE(squares[0].find(" kind sprite "), std::string::npos) << squares[0];
    std::sscanf(squares[0].c_str(), "node %d", &squareId);
    EXPECT_GT(squareId, labelId);
    const std::vector<std::string> clipped = linesWith(base + ".txt", "text \"Clipped\"");
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_NE(clipped[0].find(" clip 50.0 150.0 150.0 250.0 "), std::string::npos) << clipped[0];
    EXPECT_NE(clipped[0].find(" size 20.0 "), std::string::npos) << clipped[0];

    // The face that draws each character past the space: the label's own, a fallback (the
    // collection of the face's own family first), the own face's missing glyph for what no
    // face has, an emoji once.
    const struct {
        const char* name;
        const char* drawn;
    } names[] = {
        {"latin",
         " drawn 6 arlrdbd.ttf arlrdbd.ttf arlrdbd.ttf system_cjk.ttc arlrdbd.ttf arlrdbd.ttf name "},
        {"chinese",
         " drawn 5 tecuyuanti.ttf tecuyuanti.ttf tecuyuanti.ttf system_cjk.ttc arlrdbd.ttf name "}};
    for (const auto& n : names) {
        const std::vector<std::string> lines =
            linesWith(base + ".txt", "name \"" + std::string(n.name) + "\"");
        ASSERT_EQ(lines.size(), 1u) << n.name;
        EXPECT_NE(lines[0].find(n.drawn), std::string::npos) << lines[0];
    }
    EXPECT_NE(greeting[0].find(" drawn 5 arlrdbd.ttf arlrdbd.ttf arlrdbd.ttf arlrdbd.ttf arlrdbd.ttf name "),
              std::string::npos)
        << greeting[0];

    // White letters in the frame, none in the bare frame; the frame after is the frame.
    std::vector<uint8_t> frame, bare, after;
    int w = 0, h = 0;
    ASSERT_TRUE(readPng(base + ".png", &frame, &w, &h));
    ASSERT_TRUE(readPng(base + ".bare.png", &bare, &w, &h));
    ASSERT_TRUE(readPng(dir + "after.png", &after, &w, &h));
    auto whiteIn = [&](const std::vector<uint8_t>& rgba) {
        int n = 0;
        for (int y = int(1280 - y1) / 2; y < int(1280 - y0) / 2; ++y) {
            for (int x = int(x0) / 2; x < int(x1) / 2; ++x) n += rgba[(size_t(y) * w + x) * 4] > 200;
        }
        return n;
    };
    EXPECT_GT(whiteIn(frame), 100);
    EXPECT_EQ(whiteIn(bare), 0);
    EXPECT_EQ(after, frame);
}

// A screenshot's name, and each of a layout record's, are refused when they hold anything but
// a regular file, said on standard error, and left as they were: a screenshot renamed its
// picture over a pipe or a device, a layout record opened a pipe at its ".txt" and waited on
// it for good. What the script names is checked before the run (InputScript::load); this is
// what is put there while the run plays.
TEST_F(PlatformHostScreenshot, ANameTakenDuringTheRunIsRefusedAndLeftAsItWas) {
    options.frames = 1000000;
    PlatformHost host(options);
    launch(&host);
    const struct {
        InputAction::Kind kind;
        const char* name;
        const char* taken;
        const char* says;
    } rows[] = {
        {InputAction::Kind::SCREENSHOT, "shot.png", "shot.png", "screenshot: cannot write"},
        {InputAction::Kind::LAYOUT, "screen", "screen.txt", "layout: cannot write"},
        {InputAction::Kind::LAYOUT, "screen", "screen.bare.png", "screenshot: cannot write"},
    };
    for (const auto& row : rows) {
        for (test::Foreign kind : test::foreignKinds()) {
            const test::ForeignEntry entry(kind, dir + row.taken);
            SCOPED_TRACE(std::string(entry.what()) + " at " + row.taken);
            InputAction action;
            action.kind = row.kind;
            action.text = dir + row.name;
            ::testing::internal::CaptureStderr();
            host.perform(action);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                      programHead() + row.says + " \"" + entry.path() + "\" (" + entry.refused() + ")\n");
            EXPECT_EQ(entry.changed(), "");
        }
    }
    host.finish();
}

// The --screenshot file is checked before the run: a name the run could not write at its end
// fails it before any frame is drawn.
TEST_F(PlatformHostScreenshot, AScreenshotNameTakenBeforeTheRunFailsItBeforeAnyFrame) {
    for (test::Foreign kind : test::foreignKinds()) {
        const test::ForeignEntry entry(kind, dir + "shot.png");
        SCOPED_TRACE(entry.what());
        options.frames = 2;
        options.screenshot = entry.path();
        RecordingApp fresh;
        PlatformHost host(options);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(host.run(fresh), PlatformHost::kFailedStatus);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), programHead() + "--screenshot: cannot write \"" +
                                                                entry.path() + "\" (" + entry.refused() +
                                                                ")\n");
        EXPECT_TRUE(fresh.deltas.empty()) << "frames were drawn";
        EXPECT_EQ(entry.changed(), "");
    }
}

class RecordingTextDelegate : public TextInputDelegate {
public:
    void insertText(const char* text, size_t len) override {
        log.push_back("insert:" + std::string(text, len));
    }
    void deleteBackward() override { log.push_back("delete"); }
    void keyboardWillShow(KeyboardNotificationInfo&) override { log.push_back("willShow"); }
    void keyboardDidShow(KeyboardNotificationInfo& info) override {
        log.push_back("didShow");
        height = info.end.size.height;
    }
    void keyboardWillHide(KeyboardNotificationInfo&) override { log.push_back("willHide"); }
    void keyboardDidHide(KeyboardNotificationInfo&) override { log.push_back("didHide"); }
    std::vector<std::string> log;
    float height = -1;
};

using PlatformHostTextInput = PlatformHostFixture;

TEST_F(PlatformHostTextInput, TypedTextReachesTheDelegateOnlyWhileTheKeyboardIsOpen) {
    options.frames = 1000000;
    PlatformHost host(options);
    launch(&host);
    RecordingTextDelegate delegate;
    TextInputDispatcher* dispatcher = TextInputDispatcher::getInstance();
    dispatcher->addDelegate(&delegate);
    dispatcher->attachDelegate(&delegate);
    auto act = [&](InputAction::Kind kind, const char* text) {
        InputAction a;
        a.kind = kind;
        a.text = text;
        host.perform(a);
    };
    GEEAGLView* view = host.getView();
    EXPECT_FALSE(view->canBecomeFirstResponder());  // a tap alone never opens the keyboard
    act(InputAction::Kind::TEXT_INSERT, "lost");
    GLView* glView = Director::getInstance()->getOpenGLView();
    glView->setIMEKeyboardState(true);
    act(InputAction::Kind::TEXT_INSERT, "hi");
    act(InputAction::Kind::TEXT_MARK, "ni");
    view->unmarkText();
    act(InputAction::Kind::DELETE_BACKWARD, "");
    glView->setIMEKeyboardState(false);
    act(InputAction::Kind::TEXT_INSERT, "late");
    EXPECT_EQ(delegate.log, (std::vector<std::string>{"willShow", "didShow", "insert:hi", "insert:ni",
                                                      "delete", "willHide", "didHide"}));
    EXPECT_EQ(delegate.height, 0.0f);
    dispatcher->removeDelegate(&delegate);
    host.finish();
}

using PlatformHostResources = PlatformHostFixture;

// Every application the host runs finds the game's resources by one rule, without a search
// path of its own: the pack, and the files loose beside it in res/ under the resource root,
// the system font's Chinese collection among them.
TEST_F(PlatformHostResources, EveryApplicationFindsThePackAndTheFilesBesideIt) {
    const std::string root = std::string(GE_BINARY_DIR) + "/bin/";
    for (const char* file : {"res/game.data", "res/system_cjk.ttc"})
        ASSERT_TRUE(std::ifstream(root + file).good())
            << "missing " << root << file << ": build the 'assets' target first";
    {
        // A host refused before its first frame, under another root, leaves no lookup of its
        // own behind for the next one to find the pack through.
        LaunchOptions refused = options;
        refused.screenshot = dir;
        RecordingApp other;
        PlatformHost host(refused);
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(host.run(other), PlatformHost::kFailedStatus);
        ::testing::internal::GetCapturedStderr();
    }
    options.resourceRoot = root;
    options.frames = 1000000;
    {
        PlatformHost host(options);
        launch(&host);
        FileUtils* files = FileUtils::getInstance();
        EXPECT_TRUE(files->isPackedFile(Device::kDefaultFontFile));
        EXPECT_TRUE(files->isFileExist(Device::kFallbackFontFile));
        // Two characters of a player's Chinese the game's faces lack: two glyphs of the
        // collection, not the same missing-glyph box twice.
        FontDefinition def;
        def._fontName = "arlrdbd";
        def._fontSize = 20;
        std::vector<ByteBuffer> drawn;
        for (const char* text : {"\u9f98", "\u9750"}) {
            int w = 0, h = 0;
            bool premultiplied = false;
            drawn.push_back(Device::getTextureDataForText(text, def, 0x11, w, h, premultiplied));
            ASSERT_FALSE(drawn.back().isNull()) << text;
        }
        ASSERT_EQ(drawn[0].getSize(), drawn[1].getSize());
        EXPECT_NE(
            std::memcmp(drawn[0].getBytes(), drawn[1].getBytes(), static_cast<size_t>(drawn[0].getSize())),
            0);
        // A second launch, or the game's own start-up step, searches res/ once all the same.
        files->mountResources();
        const std::vector<std::string> paths = files->getSearchPaths();
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "res/"), 1) << ::testing::PrintToString(paths);
        host.finish();
    }
    // The next test starts without the pack or this root.
    FileUtils::destroyInstance();
    files::setResourceRoot("");
}

SDL_Event sdlEvent(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

SDL_Event sdlMouse(Uint32 type, int x, int y) {
    SDL_Event e = sdlEvent(type);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event sdlWindow(Uint8 event) {
    SDL_Event e = sdlEvent(SDL_WINDOWEVENT);
    e.window.event = event;
    return e;
}

using PlatformHostWindow = PlatformHostFixture;

// The window path, on SDL's offscreen video driver: events pushed into SDL's queue become
// touches, keys and life-cycle calls.
TEST_F(PlatformHostWindow, SdlEventsReachTheApplication) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    options.headless = false;
    PlatformHost host(options);
    ASSERT_TRUE(host.launch(app)) << "SDL's offscreen video driver gives no GLES2 window (libsdl2 with EGL "
                                     "and Mesa's libegl-mesa0 are needed)";
    EXPECT_NE(host.getView()->getWindow(), nullptr);
    RunLoop::current()->runOnce();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event down = sdlMouse(SDL_MOUSEBUTTONDOWN, 10, 20), up = sdlMouse(SDL_MOUSEBUTTONUP, 10, 20);
    SDL_Event escape = sdlEvent(SDL_KEYDOWN);
    escape.key.keysym.sym = SDLK_ESCAPE;
    SDL_Event pushed[] = {down,
                          up,
                          escape,
                          sdlWindow(SDL_WINDOWEVENT_MINIMIZED),
                          sdlWindow(SDL_WINDOWEVENT_RESTORED),
                          sdlEvent(SDL_QUIT)};
    for (auto& e : pushed) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    RunLoop::current()->runOnce();
    EXPECT_TRUE(host.hasQuit());
    // 360x640 window points are 720x1280 design points: (10, 20) from the top left is
    // (20, 1240) in the scene.
    ASSERT_EQ(app.touches.size(), 2u);
    EXPECT_FLOAT_EQ(app.touches[0].x, 20);
    EXPECT_FLOAT_EQ(app.touches[0].y, 1240);
    EXPECT_EQ(app.touches[1].phase, 2);
    EXPECT_EQ(app.keys, (std::vector<std::pair<int, bool>>{{6, true}}));
    EXPECT_EQ(app.calls, (std::vector<std::string>{"background", "foreground", "background"}));
    host.finish();
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_FALSE(PlatformScreen::main().hasDisplay) << "the window's display outlives the host";
}

// Depth and stencil that a swap may have lost (a window's, or a discarded depth) must be
// cleared by the next frame: after a presented frame the tracker no longer vouches for them.
TEST_F(PlatformHostWindow, APresentedFrameForgetsDepthAndStencilThatTheSwapMayHaveLost) {
    const GLContextAttrs saved = GLView::getGLContextAttrs();
    GLView::setGLContextAttrs(GLContextAttrs{8, 8, 8, 8, 24, 8});  // the game's
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "window");
        if (!headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        options.headless = headless;
        PlatformHost host(options);
        ASSERT_TRUE(host.launch(app)) << "no GLES2 context (EGL on Mesa, or SDL's offscreen video driver)";
        for (int i = 0; i < 3; ++i) RunLoop::current()->runOnce();
        // A pbuffer keeps them; a discard or a window's swap does not.
        const bool kept = headless && !host.getView()->discardsDepth();
        EXPECT_EQ(glStateTracker().depthStencilHoldClearValues(), kept);
        host.finish();
        unsetenv("SDL_VIDEODRIVER");
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
        GEDirectorCaller::destroy();
        RunLoop::current()->reset();
    }
    GLView::setGLContextAttrs(saved);
}

TEST(GLViewImplFormats, ContextAttributesChooseTheSurfaceFormats) {
    struct Case {
        GLContextAttrs attrs;
        const char* pixelFormat;
        GLenum depthFormat;
    } cases[] = {
        {{8, 8, 8, 8, 24, 8}, kEAGLColorFormatRGBA8, GL_DEPTH24_STENCIL8_OES},
        {{5, 6, 5, 0, 0, 0}, kEAGLColorFormatRGB565, 0},
        // Neither combination is known: both stay as the previous case left them.
        {{8, 8, 8, 0, 16, 0}, kEAGLColorFormatRGB565, 0},
        {{8, 8, 8, 8, 16, 8}, kEAGLColorFormatRGBA8, 0},
    };
    GLViewImpl::resetFormats();
    GLContextAttrs saved = GLView::getGLContextAttrs();
    for (const auto& c : cases) {
        GLView::setGLContextAttrs(c.attrs);
        GLViewImpl::convertAttrs();
        EXPECT_EQ(GLViewImpl::getPixelFormat(), c.pixelFormat);
        EXPECT_EQ(GLViewImpl::getDepthFormat(), c.depthFormat);
    }
    GLView::setGLContextAttrs(saved);
    GLViewImpl::resetFormats();
    EXPECT_EQ(GEEAGLView::convertPixelFormat(kEAGLColorFormatRGB565), static_cast<GLenum>(GL_RGB565));
    EXPECT_EQ(GEEAGLView::convertPixelFormat(kEAGLColorFormatRGBA8), static_cast<GLenum>(GL_RGBA8_OES));
}

TEST_F(PlatformHostTouches, ContentScaleMultipliesTheViewsPixelSize) {
    options.width = 320;
    options.height = 480;
    options.frames = 1000000;
    PlatformHost host(options);
    launch(&host);
    auto* glView = static_cast<GLViewImpl*>(Director::getInstance()->getOpenGLView());
    EXPECT_EQ(host.getView()->getWidth(), 320);
    EXPECT_FALSE(glView->isRetinaDisplay());
    glView->setContentScaleFactor(2.0f);
    EXPECT_EQ(host.getView()->getWidth(), 640);
    EXPECT_EQ(host.getView()->getHeight(), 960);
    EXPECT_TRUE(glView->isRetinaDisplay());
    glView->setContentScaleFactor(3.0f);
    EXPECT_FALSE(glView->isRetinaDisplay());
    host.finish();
}

}  // namespace
}  // namespace ge2d::platform
