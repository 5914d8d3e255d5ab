#pragma once
// A headless host for the tests of platform views: the director runs an empty scene on a
// 360x640 GL view whose design size is the frame (one point, one design unit, one pixel),
// frames are stepped one at a time, and the last frame can be read back.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/FileUtils.h"
#include "director/Application.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "platform/GEDirectorCaller.h"
#include "platform/GEEAGLView.h"
#include "platform/PlatformHost.h"
#include "platform/RunLoop.h"
#include "renderer/FrameBuffer.h"
#include "scene/Scene.h"

namespace ge2d::test {

class ViewHostApp : public Application {
public:
    bool applicationDidFinishLaunching() override {
        Director* director = Director::getInstance();
        GLView* glView = director->getOpenGLView();
        director->setAnimationInterval(1.0f / 60);
        director->setProjection(Director::Projection::_2D);
        experimental::FrameBuffer::getOrCreateDefaultFBO(glView)->setClearColor(
            Color4F(0.2f, 0.4f, 0.6f, 1.0f));
        const Size& frame = glView->getFrameSize();
        glView->setDesignResolutionSize(frame.width, frame.height, ResolutionPolicy::NO_BORDER);
        director->runWithScene(Scene::create());
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

class PlatformViewTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 640;

    void SetUp() override {
        platform::RunLoop::current()->reset();
        GEDirectorCaller::destroy();
        platform::LaunchOptions options;
        options.headless = true;
        options.width = kWidth;
        options.height = kHeight;
        options.frames = 1000000;  // the test steps the frames
        host = std::make_unique<platform::PlatformHost>(options);
        ASSERT_TRUE(host->launch(app)) << "the headless host did not start (EGL on Mesa)";
        frames(1);
    }
    void TearDown() override {
        if (!savedSearchPaths.empty()) FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        if (host) host->finish();
        host.reset();
        GEDirectorCaller::destroy();
        platform::RunLoop::current()->reset();
    }
    // The project's fonts for the views' text, from the build's resource stage.
    void useProjectFonts() {
        const std::string stage = std::string(GE_BINARY_DIR) + "/res-stage/";
        const std::string loose = std::string(GE_BINARY_DIR) + "/bin/res/";  // the fallback face
        for (const std::string& font :
             {stage + "arlrdbd.ttf", stage + "tecuyuanti.ttf", loose + "system_cjk.ttc"}) {
            ASSERT_TRUE(std::filesystem::exists(font))
                << "missing " << font << ": build the 'assets' target first";
        }
        savedSearchPaths = FileUtils::getInstance()->getSearchPaths();
        FileUtils::getInstance()->addSearchPath(stage);
        FileUtils::getInstance()->addSearchPath(loose);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) platform::RunLoop::current()->runOnce();
    }
    GEEAGLView* view() const { return host->getView(); }
    // RGBA at a point of the view (points, origin top left) in the last frame.
    std::array<uint8_t, 4> pixelAt(int x, int y) {
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        EXPECT_TRUE(view()->readPixels(&rgba, &w, &h)) << "the frame could not be read";
        if (x < 0 || y < 0 || x >= w || y >= h) return {0, 0, 0, 0};
        size_t i = (static_cast<size_t>(h - 1 - y) * w + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
    // A touch down and up at a point of the view.
    void tap(float x, float y, intptr_t id = 7) {
        std::vector<GEEAGLView::PlatformTouch> t{{id, x, y}};
        view()->touchesBegan(t);
        view()->touchesEnded(t);
    }

    ViewHostApp app;
    std::unique_ptr<platform::PlatformHost> host;
    std::vector<std::string> savedSearchPaths;
};

}  // namespace ge2d::test
