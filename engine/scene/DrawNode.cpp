// Index: creation and GL objects; growth; polygons; clearing; drawing.

#include "scene/DrawNode.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/base/Log.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

namespace ge2d {

namespace {

// 20 bytes: two floats of position (8), four colour bytes (4) and two floats of texture coordinate
// (8).
constexpr GLsizei kStride = sizeof(V2F_C4B_T2F);
constexpr uint32_t kAllAttribs = (1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                 (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                                 (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD);

// Pointers into the bound array buffer, by the 20-byte layout.
void setAttribPointers() {
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<GLvoid*>(offsetof(V2F_C4B_T2F, vertices)));
    // Normalised, so a colour byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride,
                          reinterpret_cast<GLvoid*>(offsetof(V2F_C4B_T2F, colors)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<GLvoid*>(offsetof(V2F_C4B_T2F, texCoords)));
}

// Sends the whole capacity, not just the vertices in use. glBufferData replaces the buffer's
// storage, so a list that has grown needs no separate resize. The buffer stays bound afterwards,
// which setupBuffers relies on.
void uploadList(const DrawNode::VertexList& list) {
    glBindBuffer(GL_ARRAY_BUFFER, list.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(V2F_C4B_T2F)) * list.capacity, list.vertices,
                 GL_STREAM_DRAW);
}

V2F_C4B_T2F vertex(const Vec2& position, const Color4B& color, const Vec2& texCoord) {
    return V2F_C4B_T2F{position, color, Tex2F(texCoord.x, texCoord.y)};
}

}  // namespace

// --- creation and GL objects ---------------------------------------------------------------------

DrawNode* DrawNode::create() {
    auto* node = new (std::nothrow) DrawNode();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

DrawNode::~DrawNode() {
    for (VertexList* list : {&_triangles, &_points, &_lines}) {
        // The arrays come from realloc, so they go back through free; a list that never got one
        // holds null, which free accepts.
        std::free(list->vertices);
        list->vertices = nullptr;
        if (list->vbo) glDeleteBuffers(1, &list->vbo);
        list->vbo = 0;
    }
    if (_usesVAO) {
        // Binding VAO 0 first means none of the arrays deleted below is still the current one.
        bindGLVAO(0);
        for (VertexList* list : {&_triangles, &_points, &_lines}) {
            if (list->vao) glext::functions().deleteVertexArrays(1, &list->vao);
            list->vao = 0;
        }
    }
}

bool DrawNode::init() {
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(programkeys::POSITION_LENGTH_TEXTURE_COLOR));
    // Must come before setupBuffers, which uploads these arrays. From capacity 0 the first growth
    // gives exactly the requested size. On failure create deletes the node, and the destructor
    // skips the GL names that are still 0.
    if (!ensureCapacity(&_triangles, kInitialTriangleVertices) ||
        !ensureCapacity(&_points, kInitialPointVertices) || !ensureCapacity(&_lines, kInitialLineVertices))
        return false;
    _usesVAO = usesVertexArrayObjects();
    for (VertexList* list : {&_triangles, &_lines, &_points}) setupBuffers(list);
    // Unbound so that later attribute calls do not change the set-up recorded for the last list.
    if (_usesVAO) bindGLVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    _triangles.dirty = _points.dirty = _lines.dirty = true;

    // The callbacks read the members when the command runs, so they are set once and each draw
    // only has to store its transform and renderer.
    _customCommandTriangles.func = [this]() { onDrawList(&_triangles, GL_TRIANGLES, _drawTransform); };
    _customCommandPoints.func = [this]() { onDrawList(&_points, GL_POINTS, _drawTransform); };
    _customCommandLines.func = [this]() { onDrawList(&_lines, GL_LINES, _drawTransform); };
    return true;
}

// With VAOs the attribute set-up is recorded once here.
void DrawNode::setupBuffers(VertexList* list) {
    if (_usesVAO) {
        glext::functions().genVertexArrays(1, &list->vao);
        bindGLVAO(list->vao);
    }
    glGenBuffers(1, &list->vbo);
    uploadList(*list);
    if (!_usesVAO) return;
    // Relies on position, colour and texture coordinate being attributes 0, 1 and 2, the ones
    // setAttribPointers fills in.
    for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
    // The pointers refer to the buffer bound at this moment, so the upload above has to come
    // first.
    setAttribPointers();
}

// --- growth ---------------------------------------------------------------------------------------

bool DrawNode::ensureCapacity(VertexList* list, int n) {
    if (list->capacity >= list->count + n) return true;
    // Enough in either case, since count never exceeds capacity. With 512 slots, 510 used and 30
    // wanted, the array grows to 1024; with 2000 wanted, to 2512.
    const int capacity = list->capacity + std::max(list->capacity, n);
    // The result is kept apart from list->vertices because a failed realloc returns null and
    // leaves the old array valid.
    void* grown = std::realloc(list->vertices, sizeof(V2F_C4B_T2F) * static_cast<size_t>(capacity));
    if (!grown) {
        logMessage("DRAWNODE: cannot grow a vertex list to %d vertices; the shape is dropped", capacity);
        return false;
    }
    list->vertices = static_cast<V2F_C4B_T2F*>(grown);
    list->capacity = capacity;
    return true;
}

// --- polygons ---------------------------------------------------------------------------------------

void DrawNode::drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor) {
    if (!verts || count < 3) {
        logMessage("DRAWNODE: drawPolygon needs 3 or more vertices, got %d; nothing drawn",
                   verts ? count : 0);
        return;
    }
    const bool outline = borderWidth > 0.0f && borderColor.a > 0.0f;
    // The fan has count - 2 triangles, so 3 * count - 6 vertices; the outline adds two triangles,
    // 6 vertices, per edge. A square takes 6 for the fill and 24 for the outline: 9 * 4 - 6 = 30.
    const int added = outline ? 9 * count - 6 : 3 * count - 6;
    if (!ensureCapacity(&_triangles, added)) return;

    const Color4B fill(fillColor);
    const Vec2 centre;
    // Taken only after ensureCapacity, because growing may move the array.
    V2F_C4B_T2F* out = _triangles.vertices + _triangles.count;
    // Five vertices give the triangles 0-1-2, 0-2-3 and 0-3-4. Such a fan fits a convex polygon.
    for (int i = 0; i < count - 2; ++i) {
        *out++ = vertex(verts[0], fill, centre);
        *out++ = vertex(verts[i + 1], fill, centre);
        *out++ = vertex(verts[i + 2], fill, centre);
    }

    if (outline) {
        // Per vertex the miter offset (the border's edges stay parallel to the polygon's at
        // distance w) and the normal of the edge leaving it.
        struct Corner {
            Vec2 offset;
            Vec2 outNormal;
        };
        std::vector<Corner> corners(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const Vec2 prev = verts[(i - 1 + count) % count], cur = verts[i], next = verts[(i + 1) % count];
            // The edge direction turned a quarter counterclockwise: an edge running right, (1, 0),
            // has the normal (0, 1). The polygon's winding decides whether that points in or out,
            // but the band below extends equally to both sides, so either winding covers the same
            // area.
            const Vec2 inNormal = Vec2(-(cur.y - prev.y), cur.x - prev.x).getNormalized();
            const Vec2 outNormal = Vec2(-(next.y - cur.y), next.x - cur.x).getNormalized();
            // Scales the sum of the two normals so that its projection on each of them is 1. On a
            // straight run the dot product is 1, f is 0.5 and the offset is the normal itself; at
            // a right angle f is 1 and (0, 1) with (1, 0) gives (1, 1).
            const float f = static_cast<float>(1.0 / (static_cast<double>(inNormal.dot(outNormal)) + 1.0));
            corners[static_cast<size_t>(i)] = {(inNormal + outNormal) * f, outNormal};
        }
        const Color4B border(borderColor);
        const float w = borderWidth;
        for (int i = 0; i < count; ++i) {
            const int j = (i + 1) % count;
            const Corner& ci = corners[static_cast<size_t>(i)];
            const Corner& cj = corners[static_cast<size_t>(j)];
            // The normal is passed as texture coordinate, -n along one side and n along the other,
            // so it interpolates to zero on the polygon's edge. The band reaches w to each side,
            // 2w across.
            const Vec2 n = ci.outNormal;
            const Vec2 innerI = verts[i] - ci.offset * w, innerJ = verts[j] - cj.offset * w;
            const Vec2 outerI = verts[i] + ci.offset * w, outerJ = verts[j] + cj.offset * w;
            *out++ = vertex(innerI, border, -n);
            *out++ = vertex(innerJ, border, -n);
            *out++ = vertex(outerJ, border, n);
            *out++ = vertex(innerI, border, -n);
            *out++ = vertex(outerI, border, n);
            *out++ = vertex(outerJ, border, n);
        }
    }
    // Must match the number of vertices written above; the dirty flag makes the next draw upload
    // them.
    _triangles.count += added;
    _triangles.dirty = true;
}

void DrawNode::clear() {
    for (VertexList* list : {&_triangles, &_points, &_lines}) {
        list->count = 0;
        list->dirty = true;
    }
    // The line width also goes back to its default, so a width set earlier has to be set again
    // after clearing.
    _lineWidth = kDefaultLineWidth;
}

// --- drawing ------------------------------------------------------------------------------------------

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    _drawTransform = transform;
    _drawRenderer = renderer;
    const std::pair<VertexList*, CustomCommand*> lists[] = {{&_triangles, &_customCommandTriangles},
                                                            {&_points, &_customCommandPoints},
                                                            {&_lines, &_customCommandLines}};
    for (const auto& [list, command] : lists) {
        if (list->count == 0) continue;
        command->init(_globalZOrder, transform, flags);
        renderer->addCommand(command);
    }
}

// Runs when the renderer executes the queued command. Triangles use the node's own program, so
// replacing that affects them alone; points and lines take fixed programs from the cache.
void DrawNode::onDrawList(VertexList* list, GLenum mode, const Mat4& transform) {
    GLProgram* program = nullptr;
    if (mode == GL_TRIANGLES) {
        program = getGLProgram();
    } else {
        const char* key = mode == GL_POINTS ? programkeys::POSITION_COLOR_TEXASPOINTSIZE
                                            : programkeys::POSITION_LENGTH_TEXTURE_COLOR;
        program = GLProgramCache::getInstance()->getGLProgram(key);
    }
    // Returning here leaves the dirty flag set, so the upload waits for a draw that has a program.
    if (!program) return;
    program->use();
    program->setUniformsForBuiltinsWithMatrix(transform);
    setGLBlendFunc(_blendFunc.src, _blendFunc.dst);
    if (list->dirty) {
        uploadList(*list);
        list->dirty = false;
    }
    if (_usesVAO) {
        bindGLVAO(list->vao);
    } else {
        enableGLVertexAttribs(kAllAttribs);
        // Bound again even after an upload, because a clean list skips uploadList and the pointers
        // below need this list's buffer.
        glBindBuffer(GL_ARRAY_BUFFER, list->vbo);
        setAttribPointers();
    }
    if (mode == GL_LINES) glLineWidth(static_cast<GLfloat>(_lineWidth));
    glDrawArrays(mode, 0, list->count);
    // With a buffer left bound, later code passing client-memory pointers would have them read as
    // buffer offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (_usesVAO) bindGLVAO(0);
    if (_drawRenderer) {
        _drawRenderer->addDrawnBatches(1);
        _drawRenderer->addDrawnVertices(list->count);
    }
}

}  // namespace ge2d
