// Draw node: polygon vertices, the outline's extent, list growth and reuse, what reaches GL.

#include <cmath>
#include <vector>

#include "SpecialNodeTestSupport.h"
#include "core/base/Log.h"
#include "renderer/GLProgram.h"
#include "scene/DrawNode.h"

namespace ge2d::test {
namespace {

using DrawNodes = SpecialNodeGLTest;

// Fills a draw node's triangle list through drawPolygon and checks it twice: directly, by vertex
// count, capacity and dirty flag, and on screen, by renderFrame and the pixels it leaves. Drawing
// clears the dirty flag, while clear empties the list but keeps its memory, so the reuse test
// follows one node through several frames in a fixed order. Fill and border use different colours
// so that a pixel tells which of them covered it.
const Color4F kRed(1, 0, 0, 1);
const Color4F kBlue(0, 0, 1, 1);

TEST_F(DrawNodes, AFreshNodeSubmitsNothing) {
    DrawNode* node = DrawNode::create();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(renderFrame(node), 0);
    EXPECT_EQ(node->getTriangles().capacity, 512);
    EXPECT_EQ(node->getPoints().capacity, 64);
    EXPECT_EQ(node->getLines().capacity, 256);
    // The vertices feed texture coordinates to slot 2, whatever the program calls them.
    ASSERT_NE(node->getGLProgram(), nullptr);
    EXPECT_EQ(node->getGLProgram()->getAttribLocation("a_texcoord"), GLProgram::VERTEX_ATTRIB_TEX_COORD);
}

TEST_F(DrawNodes, RectangleFillIsTwoTrianglesAndTheBorderAddsTwoPerEdge) {
    const Vec2 rect[] = {{60, 60}, {200, 60}, {200, 180}, {60, 180}};
    // A border needs both a width and an alpha above 0; if either is 0, only the fill remains.
    // Four corners give 3 x 4 - 6 = 6 fill vertices, and four edges of two triangles add 4 x 6 =
    // 24, so widths 1 and 4 both end at 30.
    struct Case {
        float borderWidth;
        float borderAlpha;
        int vertices;
    } cases[] = {{0, 1, 6}, {1, 1, 30}, {4, 0, 6}, {4, 1, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.borderWidth);
        DrawNode* node = DrawNode::create();
        node->drawPolygon(rect, 4, kRed, c.borderWidth, Color4F(0, 0, 1, c.borderAlpha));
        EXPECT_EQ(node->getTriangles().count, c.vertices);
        // The fill is a fan around the first corner: (0, 1, 2) and (0, 2, 3).
        const V2F_C4B_T2F* v = node->getTriangles().vertices;
        const Vec2 fan[] = {rect[0], rect[1], rect[2], rect[0], rect[2], rect[3]};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].vertices, fan[i]) << i;
    }
}

TEST_F(DrawNodes, TheOutlineReachesTheBorderWidthOnBothSidesOfEachEdge) {
    const float w = 6;
    const Vec2 rect[] = {{60, 60}, {200, 60}, {200, 180}, {60, 180}};
    DrawNode* node = DrawNode::create();
    node->drawPolygon(rect, 4, kRed, w, kBlue);
    EXPECT_EQ(renderFrame(node), 1);
    EXPECT_EQ(renderer->getDrawnVertices(), 30);
    screenshot("outline");

    const Pixel blue{0, 0, 255, 255}, red{255, 0, 0, 255}, black{0, 0, 0, 255};
    // Pixel n has its centre at n + 0.5, hence the uneven offsets. At the bottom edge y = 60,
    // pixel 54 is centred 5.5 away, inside the band of 6, and pixel 53 is 6.5 away, outside it.
    struct Probe {
        int x, y;
        Pixel expected;
        const char* what;
    } probes[] = {
        {130, 120, red, "fill"},
        // Pixel centres half a pixel inside the band's limits at distance w.
        {130, 60 - 6, blue, "bottom edge, outside"},
        {130, 60 + 5, blue, "bottom edge, inside"},
        {130, 60 - 7, black, "bottom edge, beyond w"},
        {130, 60 + 6, red, "bottom edge, past the band inside"},
        {200 + 5, 120, blue, "right edge, outside"},
        {200 - 6, 120, blue, "right edge, inside"},
        {200 + 6, 120, black, "right edge, beyond w"},
        {130, 180 + 5, blue, "top edge, outside"},
        {130, 180 - 6, blue, "top edge, inside"},
        {130, 180 + 6, black, "top edge, beyond w"},
        {60 - 6, 120, blue, "left edge, outside"},
        {60 + 5, 120, blue, "left edge, inside"},
        {60 - 7, 120, black, "left edge, beyond w"},
        {60 - 5, 60 - 5, blue, "mitred corner"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(pixel(p.x, p.y), p.expected) << p.what << " " << describe(pixel(p.x, p.y));
}

TEST_F(DrawNodes, ListsGrowByAtLeastDoublingAndClearKeepsThemForReuse) {
    DrawNode* node = DrawNode::create();
    // 202 corners without a border: 3 x 202 - 6 = 600 vertices.
    std::vector<Vec2> ring;
    // The last angle is 201 x 0.0311 = 6.25, just short of the full turn of 6.28, so the ring
    // nearly closes without repeating a corner.
    for (int i = 0; i < 202; ++i)
        ring.emplace_back(128 + 100 * std::cos(i * 0.0311f), 128 + 100 * std::sin(i * 0.0311f));
    node->drawPolygon(ring.data(), static_cast<int>(ring.size()), kRed, 0, kBlue);
    EXPECT_EQ(node->getTriangles().count, 600);
    // Doubling 512 to 1024 would already hold the 600, but the list grows by the larger of its
    // capacity and the vertices needed: 512 + 600 = 1112.
    EXPECT_EQ(node->getTriangles().capacity, 1112);
    renderFrame(node);
    EXPECT_FALSE(node->getTriangles().dirty);
    EXPECT_EQ(pixel(128, 200), (Pixel{255, 0, 0, 255}));

    // Kept to show that reuse means the same memory, not a new block of equal size.
    const V2F_C4B_T2F* before = node->getTriangles().vertices;
    node->clear();
    EXPECT_EQ(node->getTriangles().count, 0);
    EXPECT_EQ(renderFrame(node), 0);
    const Vec2 square[] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    node->drawPolygon(square, 4, kBlue, 0, kBlue);
    EXPECT_EQ(node->getTriangles().vertices, before);
    EXPECT_EQ(node->getTriangles().capacity, 1112);
    // Address and capacity are unchanged, so this flag is what tells that the contents differ from
    // the last upload.
    EXPECT_TRUE(node->getTriangles().dirty);
    // Drawn from the new upload: the ring is gone.
    EXPECT_EQ(renderFrame(node), 1);
    EXPECT_EQ(pixel(30, 30), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixel(128, 200), (Pixel{0, 0, 0, 255}));
}

TEST_F(DrawNodes, FewerThanThreeVerticesAppendNothing) {
    LogCapture logs;
    DrawNode* node = DrawNode::create();
    const Vec2 two[] = {{0, 0}, {10, 10}};
    // The counts stay within the two points given. The null pointer comes with an otherwise valid
    // count of 3, so that call tests the pointer alone; the four rejected calls log one line each.
    for (int count : {0, 1, 2}) node->drawPolygon(two, count, kRed, 2, kBlue);
    node->drawPolygon(nullptr, 3, kRed, 2, kBlue);
    EXPECT_EQ(node->getTriangles().count, 0);
    EXPECT_EQ(renderFrame(node), 0);
    EXPECT_EQ(LogCapture::lines().size(), 4u);
}

}  // namespace
}  // namespace ge2d::test
