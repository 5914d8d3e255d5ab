#pragma once
// DrawNode: geometry given at run time instead of a texture. Vertices with a colour each are
// kept in client arrays (triangles, points, lines) and uploaded to GL buffers when they
// changed; each non-empty list is drawn by a custom command. Geometry persists across frames
// until clear(). The widget layer draws its clipping layout's stencil rectangle with it.

#include <GLES2/gl2.h>

#include "renderer/CustomCommand.h"
#include "renderer/RenderTypes.h"
#include "scene/Node.h"

namespace ge2d {

class DrawNode : public Node {
public:
    static constexpr int kInitialTriangleVertices = 512;
    static constexpr int kInitialPointVertices = 64;
    static constexpr int kInitialLineVertices = 256;
    static constexpr int kDefaultLineWidth = 2;

    static DrawNode* create();

    ~DrawNode() override;
    // Reserves the lists and makes the GL objects; does not run Node::init.
    bool init() override;

    // A filled polygon (a fan around the first vertex) in the node's space and, when both the
    // border width and the border alpha are above 0, an outline of that width centred on
    // its edges. Fewer than 3 vertices append nothing.
    void drawPolygon(const Vec2* vertices, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    // Empties the lists; their arrays and capacities stay for reuse.
    void clear();

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }
    int getLineWidth() const { return _lineWidth; }
    void setLineWidth(int lineWidth) { _lineWidth = lineWidth; }

    // One list: vertices in a client array of `capacity`, the first `count` in use, mirrored
    // in a GL buffer (and a VAO when available).
    struct VertexList {
        GLuint vao = 0;
        GLuint vbo = 0;
        int capacity = 0;
        int count = 0;
        V2F_C4B_T2F* vertices = nullptr;
        bool dirty = false;
    };
    const VertexList& getTriangles() const { return _triangles; }
    const VertexList& getPoints() const { return _points; }
    const VertexList& getLines() const { return _lines; }

protected:
    DrawNode() = default;

    // Room for n more vertices: capacity grows by the larger of itself and n. False (logged,
    // the list unchanged) when the array cannot grow.
    static bool ensureCapacity(VertexList* list, int n);
    void setupBuffers(VertexList* list);
    void onDrawList(VertexList* list, GLenum mode, const Mat4& transform);

    VertexList _triangles;
    VertexList _points;
    VertexList _lines;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    CustomCommand _customCommandTriangles;
    CustomCommand _customCommandPoints;
    CustomCommand _customCommandLines;
    int _lineWidth = kDefaultLineWidth;
    bool _usesVAO = false;
    // What the queued commands draw with.
    Mat4 _drawTransform;
    Renderer* _drawRenderer = nullptr;
};

}  // namespace ge2d
