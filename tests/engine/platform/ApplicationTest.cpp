/*
 * Runs the application object, the device services and the launch option parser, and compares what
 * they return or record with fixed expectations. The tests work on state that outlives a single
 * test: the current application, the frame driver, the run loop, the message box journal, the
 * accelerometer dispatcher and environment variables. Fixture tests therefore drop the driver
 * before and after each body, while the others clear or reset what they touch themselves. The
 * option tests build argument lists and scratch folders of their own and need no application.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "core/services/PlatformServices.h"
#include "director/Application.h"
#include "platform/Device.h"
#include "platform/GEAccelerometerDispatcher.h"
#include "platform/GEDirectorCaller.h"
#include "platform/LaunchOptions.h"
#include "platform/PlatformServices.h"
#include "platform/RunLoop.h"
#include "support/TestEnv.h"

namespace ge2d {
namespace {

// An application whose launch result the test picks and whose launches are counted. Constructing
// one makes it the current application, and destroying it leaves none, so its scope matters in the
// tests below.
class LaunchingApp : public Application {
public:
    explicit LaunchingApp(bool succeed) : _succeed(succeed) {}
    bool applicationDidFinishLaunching() override {
        ++launches;
        return _succeed;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    int launches = 0;

private:
    bool _succeed;
};

// Registration comes first in SetUp because the accelerometer test reads its service from the
// registered platform table. A successful run() leaves the shared frame driver running, hence the
// teardown of both driver and run loop.
class ApplicationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::registerPlatformServices();
        GEDirectorCaller::destroy();
    }
    void TearDown() override {
        GEDirectorCaller::destroy();
        platform::RunLoop::current()->reset();
    }
};

using ApplicationServices = ApplicationFixture;

TEST_F(ApplicationServices, RunStartsTheFrameDriverOnlyAfterASuccessfulLaunch) {
    for (bool succeed : {false, true}) {
        SCOPED_TRACE(succeed);
        // Each round needs a fresh driver, so that isRunning() below reflects this launch alone.
        GEDirectorCaller::destroy();
        LaunchingApp app(succeed);
        EXPECT_EQ(Application::getInstance(), &app);
        // The exit code is 0 even when the launch is refused; the driver's state is what tells the
        // two rounds apart.
        EXPECT_EQ(app.run(), 0);
        EXPECT_EQ(app.launches, 1);
        EXPECT_EQ(GEDirectorCaller::sharedDirectorCaller()->isRunning(), succeed);
    }
    // The loop's app has gone out of scope by now, which must have cleared the current
    // application.
    EXPECT_EQ(Application::getInstance(), nullptr);
}

TEST_F(ApplicationServices, LanguageComesFromTheEnvironment) {
    const char* saved = std::getenv("KOLVA_LANGUAGE");
    // Copied because setenv may invalidate the pointer getenv returned. Afterwards the pointer
    // serves only to tell an unset variable from an empty one.
    std::string keep = saved ? saved : "";
    LaunchingApp app(true);
    // The region decides the script: HK gives traditional Chinese, while the code keeps just "zh".
    // The underscore here and the hyphen in "en-US" both separate language from region.
    setenv("KOLVA_LANGUAGE", "zh_HK.UTF-8", 1);
    EXPECT_EQ(app.getCurrentLanguage(), LanguageType::CHINESE_TRADITIONAL);
    EXPECT_STREQ(app.getCurrentLanguageCode(), "zh");
    setenv("KOLVA_LANGUAGE", "en-US", 1);
    EXPECT_EQ(app.getCurrentLanguage(), LanguageType::ENGLISH);
    EXPECT_STREQ(app.getCurrentLanguageCode(), "en");
    if (saved) {
        setenv("KOLVA_LANGUAGE", keep.c_str(), 1);
    } else {
        unsetenv("KOLVA_LANGUAGE");
    }
    EXPECT_EQ(app.getTargetPlatform(), ApplicationProtocol::Platform::OS_IPHONE);
}

TEST_F(ApplicationServices, OnlyWebAddressesAreOpened) {
    LaunchingApp app(true);
    // Headless, a web address is only logged; anything else is refused.
    EXPECT_TRUE(app.openURL("https://example.org/a?b=c"));
    EXPECT_TRUE(app.openURL("http://example.org"));
    EXPECT_FALSE(app.openURL("file:///etc/passwd"));
    EXPECT_FALSE(app.openURL("javascript:alert(1)"));
    EXPECT_FALSE(app.openURL("; rm -rf /"));
    EXPECT_FALSE(app.openURL(""));
}

// The message is the first argument and the title the second, so "wave5.csv" must come back as the
// message. A null title is recorded as an empty string.
TEST(DeviceServices, MessageBoxesAreJournalled) {
    clearMessageBoxJournal();
    messageBox("wave5.csv", "wave config not found");
    messageBox("no title", nullptr);
    ASSERT_EQ(messageBoxJournal().size(), 2u);
    EXPECT_EQ(messageBoxJournal()[0].title, "wave config not found");
    EXPECT_EQ(messageBoxJournal()[0].message, "wave5.csv");
    EXPECT_EQ(messageBoxJournal()[1].title, "");
    clearMessageBoxJournal();
}

// The sample (0.1, 0.2) is remapped in place. Landscape right gives (-y, x) = (-0.2, 0.1),
// landscape left (y, -x) = (0.2, -0.1), and upside down negates both axes.
TEST(DeviceServices, AccelerometerAxesFollowTheInterfaceOrientation) {
    struct Case {
        int orientation;
        double x, y;
    } cases[] = {
        {GEAccelerometerDispatcher::PORTRAIT, 0.1, 0.2},
        {GEAccelerometerDispatcher::LANDSCAPE_RIGHT, -0.2, 0.1},
        {GEAccelerometerDispatcher::LANDSCAPE_LEFT, 0.2, -0.1},
        {GEAccelerometerDispatcher::PORTRAIT_UPSIDE_DOWN, -0.1, -0.2},
        {7, 0.1, 0.2},  // unknown: logged, left as it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        double x = 0.1, y = 0.2;
        GEAccelerometerDispatcher::remapForOrientation(c.orientation, &x, &y);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
    }
    auto* dispatcher = GEAccelerometerDispatcher::sharedAccelerometerDispatcher();
    // The dispatcher is shared between tests, so this holds only while the interval is still 0.02
    // or has been put back to it.
    EXPECT_DOUBLE_EQ(dispatcher->getAccelerometerInterval(), 0.02);
    Device::setAccelerometerInterval(0.1f);
    // The expectation is the float 0.1f widened to double, about 0.1000000015; the double 0.1
    // would not compare equal.
    EXPECT_DOUBLE_EQ(dispatcher->getAccelerometerInterval(), 0.1f);
    Device::setAccelerometerInterval(0.02f);
}

// Settings made through the service table must show up on the shared dispatcher, which proves that
// both reach the same state.
TEST_F(ApplicationServices, TheAccelerometerServiceSwitchesTheSampleSource) {
    services::Accelerometer* accelerometer = services::platform().accelerometer;
    ASSERT_NE(accelerometer, nullptr);
    auto* dispatcher = GEAccelerometerDispatcher::sharedAccelerometerDispatcher();
    accelerometer->setEnabled(true);
    accelerometer->setInterval(0.25);
    EXPECT_TRUE(dispatcher->isAccelerometerEnabled());
    EXPECT_DOUBLE_EQ(dispatcher->getAccelerometerInterval(), 0.25);
    // Leaves the dispatcher disabled and at the 0.02 interval that the axes test expects to find.
    accelerometer->setEnabled(false);
    accelerometer->setInterval(0.02);
    EXPECT_FALSE(dispatcher->isAccelerometerEnabled());
}

TEST(LaunchOptionsResourceRoot, FindsTheFolderThatHoldsRes) {
    std::string dir = test::scratchDir();
    std::string build = dir + "build/", bin = build + "bin/", shipped = dir + "shipped/";
    // Parents are listed before their children because mkdir creates one level at a time.
    for (const std::string& d : {build, bin, build + "res/", shipped, shipped + "res/", dir + "empty/"}) {
        mkdir(d.c_str(), 0700);
    }
    // An empty option makes the search start at the executable's folder; a given option takes
    // precedence over it. Expected roots end in a slash even where the input has none, and "../"
    // is kept rather than collapsed.
    struct Case {
        std::string option, executableFolder, root;
    } cases[] = {
        {"", shipped, shipped},               // res/ next to the executable
        {"", bin, bin + "../"},               // a build tree: res/ one folder up
        {"", dir + "empty", dir + "empty/"},  // none: the executable's folder
        {build, bin, build},                  // the folder holding res/
        {build + "res", bin, build},          // res/ itself
        {build + "res/", bin, build},
        {dir + "empty", bin, dir + "empty/"},  // taken as given
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option + " | " + c.executableFolder);
        EXPECT_EQ(platform::resolveResourceRoot(c.option, c.executableFolder), c.root);
    }
}

TEST(LaunchOptionsParsing, DisplayDecidesTheModeUnlessHeadlessIsAsked) {
    const char* saved = std::getenv("DISPLAY");
    std::string keep = saved ? saved : "";
    // Removed so that DISPLAY alone decides the mode in these cases.
    unsetenv("WAYLAND_DISPLAY");
    struct Case {
        // Null means the variable is unset for that case.
        const char* display;
        std::vector<const char*> args;
        bool headless;
        bool noDisplay;  // the run says it found none: only when headless was not asked for
    } cases[] = {
        {nullptr, {"kolva"}, true, true},
        {nullptr, {"kolva", "--headless"}, true, false},
        {nullptr, {"kolva", "--frames", "1", "--headless"}, true, false},
        {":0", {"kolva"}, false, false},
        {":0", {"kolva", "--headless"}, true, false},
    };
    for (const auto& c : cases) {
        // The subtraction yields the case's index, which works only because c is a reference into
        // the array.
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        if (c.display) {
            setenv("DISPLAY", c.display, 1);
        } else {
            unsetenv("DISPLAY");
        }
        platform::LaunchOptions o;
        std::string error;
        ASSERT_TRUE(platform::parseLaunchOptions(static_cast<int>(c.args.size()), c.args.data(), &o, &error));
        EXPECT_EQ(o.headless, c.headless);
        EXPECT_EQ(o.noDisplay, c.noDisplay);
    }
    if (saved) {
        setenv("DISPLAY", keep.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
    // Both forms of a value, and options the platform does not know left for the program.
    const std::string res = test::scratchDir();
    // The count passed below must match these nine entries, program name included.
    // "--size=300x500" splits into width 300 and height 500. The parser cannot know that "--scene"
    // takes a value, so "probe" is handed on as a separate entry, in its original order.
    const char* args[] = {"kolva", "--res",   res.c_str(), "--size=300x500", "--frames",
                          "7",     "--scene", "probe",     "--scene=x"};
    platform::LaunchOptions o;
    std::string error;
    ASSERT_TRUE(platform::parseLaunchOptions(9, args, &o, &error)) << error;
    EXPECT_EQ(o.resourceRoot, res);
    EXPECT_EQ(o.width, 300);
    EXPECT_EQ(o.height, 500);
    EXPECT_EQ(o.frames, 7);
    EXPECT_EQ(o.extra, (std::vector<std::string>{"--scene", "probe", "--scene=x"}));
}

// The second argument set to true drops the hint about other options. Only a count of 1 takes the
// singular "frame"; 0 reads "0 frames".
TEST(LaunchOptionsParsing, TheNoDisplayLineCountsItsFrames) {
    EXPECT_EQ(platform::noDisplayLine(10, false),
              "no display found: running headless, 10 frames; use --frames/--screenshot/--script");
    EXPECT_EQ(platform::noDisplayLine(1, true), "no display found: running headless, 1 frame");
    EXPECT_EQ(platform::noDisplayLine(0, true), "no display found: running headless, 0 frames");
}

}  // namespace
}  // namespace ge2d
