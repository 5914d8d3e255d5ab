/*
 * Gives each test a cleared GL surface and its own resource folder, so results depend only on what
 * the test creates. SetUp readies the renderer and points the file search at the scratch folder;
 * the test then makes textures in memory or writes files there, builds nodes and passes the root
 * to renderFrame, which returns the draw count and leaves the pixels to be read back. Images from
 * a colour function go through rgbaPixels, whether they end in a texture or a PNG. TearDown
 * releases autoreleased objects and caches and restores the search paths.
 */
#pragma once
// Shared helpers of the sprite suites (and the animate suite): a GL fixture with the
// director's renderer ready and an orthographic projection over the test surface, a
// scratch resource folder on the search path, textures and PNG files made from a colour
// function, and log capture.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/AutoreleasePool.h"
#include "core/base/Log.h"
#include "director/Director.h"
#include "core/files/FileUtils.h"
#include "core/util/Configuration.h"
#include "renderer/image/ImageWriter.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "scene/AnimationCache.h"
#include "scene/Node.h"
#include "scene/SpriteFrameCache.h"
#include "support/GLTestFixture.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace ge2d::test {

using PixelFn = std::function<Color4B(int x, int y)>;

// The colour is captured by value, so the returned function can outlive the argument.
inline PixelFn solid(Color4B color) {
    return [color](int, int) { return color; };
}

// RGBA rows top first.
inline std::vector<uint8_t> rgbaPixels(int width, int height, const PixelFn& pixel) {
    // Widening to size_t before multiplying keeps the whole product out of int arithmetic.
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Color4B c = pixel(x, y);
            // Four bytes per pixel, rows packed without padding: in a 12 wide image, pixel (3, 2)
            // starts at (2 * 12 + 3) * 4 = 108.
            uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    return bytes;
}

// An autoreleased RGBA8888 texture (not premultiplied).
inline Texture2D* makeTexture(int width, int height, const PixelFn& pixel) {
    const std::vector<uint8_t> bytes = rgbaPixels(width, height, pixel);
    auto* texture = new Texture2D();
    texture->initWithData(bytes.data(), static_cast<ssize_t>(bytes.size()), Texture2D::PixelFormat::RGBA8888,
                          width, height, Size(static_cast<float>(width), static_cast<float>(height)));
    // Hands the creating reference to the current pool, which TearDown clears; a test that needs
    // the texture longer must retain it.
    texture->autorelease();
    return texture;
}

// Creates the parent folders first. The error code overload doesn't throw, so a folder that can't
// be made shows up as a failed write in the result.
inline bool writePng(const std::string& path, int width, int height, const PixelFn& pixel) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::vector<uint8_t> bytes = rgbaPixels(width, height, pixel);
    return writeRGBAToPNG(path, bytes.data(), width, height, false);
}

// Binary mode writes the text byte for byte, and an existing file is replaced.
inline void writeText(const std::string& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs a program of the build (bin/NAME) with arguments; its exit status, or -1.
inline int runBuildTool(const std::string& name, const std::vector<std::string>& args) {
    const std::string program = std::string(GE_BINARY_DIR) + "/bin/" + name;
    // By convention the first argument is the program itself.
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so all must stay unchanged until the spawn; the null
    // added next marks the end of the list.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno, so anything but 0 means that
    // no child was started.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // Waiting also reaps the child. One ended by a signal has no exit status and counts as -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class SpriteGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the GL calls below would run after a failed setup.
        if (HasFatalFailure()) return;
        glext::load();
        Configuration::getInstance()->gatherGPUInfo();
        RenderState::initialize();
        invalidateGLStateCache();
        director = Director::getInstance();
        renderer = director->getRenderer();
        renderer->initGLView();
        Mat4 ortho;
        // One unit is one pixel with the origin at the bottom left, so node positions can be used
        // directly as readPixel coordinates.
        Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1024, 1024, &ortho);
        director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, ortho);
        director->loadIdentityMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
        dir = scratchDir();
        savedSearchPaths = FileUtils::getInstance()->getSearchPaths();
        // Replaces the whole list, so a relative name resolves against the scratch folder and a
        // file from another search path can't stand in for a missing one.
        FileUtils::getInstance()->setSearchPaths({dir});
    }

    void TearDown() override {
        PoolManager::getInstance()->getCurrentPool()->clear();
        SpriteFrameCache::destroyInstance();
        AnimationCache::destroyInstance();
        FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
        // Drops remembered lookups, which could otherwise lead a later test to paths in this
        // test's folder.
        FileUtils::getInstance()->purgeCachedEntries();
    }

    // Visits the tree and draws it; returns the draw calls of that frame.
    ssize_t renderFrame(Node* root) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Reset before drawing so that the returned count belongs to this frame alone.
        renderer->clearDrawStats();
        // The visit only queues commands; render() below issues them, so the count must be read
        // after it. The dirty flag makes the nodes recompute their transforms from the identity
        // parent.
        root->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
        renderer->render();
        return renderer->getDrawnBatches();
    }

    Director* director = nullptr;
    Renderer* renderer = nullptr;
    // Scratch folder of the test. File names are appended directly, so it has to end with a
    // separator.
    std::string dir;
    std::vector<std::string> savedSearchPaths;
};

}  // namespace ge2d::test
