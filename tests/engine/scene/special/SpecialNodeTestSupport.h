#pragma once
// Shared pieces of the layer, draw-node, clipping, progress-timer and render-texture suites:
// a fresh director per test whose GL view is the 256 x 256 headless surface with the 2D
// projection, frames drawn through the director's renderer, pixel reads, textures made from a
// colour function, and screenshots kept in the test's scratch folder for a look.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../NodeTestSupport.h"
#include "core/base/AutoreleasePool.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "core/util/Configuration.h"
#include "renderer/image/ImageWriter.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "scene/Node.h"
#include "support/OffscreenDirector.h"
#include "support/TestEnv.h"

namespace ge2d::test {

using Pixel = std::array<uint8_t, 4>;

class SpecialNodeGLTest : public DirectorGLTest {
protected:
    void SetUp() override {
        DirectorGLTest::SetUp();
        dir = scratchDir();
    }

    // Clears to `background`, visits the tree, draws it; returns the frame's draw calls.
    ssize_t renderFrame(Node* root, const Color4F& background = Color4F(0, 0, 0, 1)) {
        glClearColor(background.r, background.g, background.b, background.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        renderer->clearDrawStats();
        root->visit(renderer, Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
        renderer->render();
        return renderer->getDrawnBatches();
    }

    static Pixel pixel(int x, int y) { return readPixel(x, y); }

    // The whole surface as a PNG in the scratch folder; returns its path.
    std::string screenshot(const std::string& name) const {
        std::vector<uint8_t> shot(static_cast<size_t>(kWidth) * kHeight * 4);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, shot.data());
        const std::string path = dir + name + ".png";
        EXPECT_TRUE(writeRGBAToPNG(path, shot.data(), kWidth, kHeight, true)) << path;
        return path;
    }

    std::string dir;
};

// An autoreleased RGBA8888 texture (not premultiplied), rows from the top.
inline Texture2D* makeTexture(int width, int height, const std::function<Color4B(int x, int y)>& colour) {
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Color4B c = colour(x, y);
            uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    auto* texture = new Texture2D();
    texture->initWithData(bytes.data(), static_cast<ssize_t>(bytes.size()), Texture2D::PixelFormat::RGBA8888,
                          width, height, Size(static_cast<float>(width), static_cast<float>(height)));
    texture->autorelease();
    return texture;
}

inline std::string describe(const Pixel& p) {
    return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ", " +
           std::to_string(p[3]) + ")";
}

}  // namespace ge2d::test
