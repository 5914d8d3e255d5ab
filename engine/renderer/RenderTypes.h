#pragma once
// Vertex layouts and the blend pair shared by all batched drawing. These are uploaded to
// GL buffers as they are, so their byte layout is fixed (checked below).

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>

#include "core/math/Color.h"
#include "core/math/Vec2.h"
#include "core/math/Vec3.h"

namespace ge2d {

// Texture coordinates of one vertex.
struct Tex2F {
    float u = 0.0f;
    float v = 0.0f;
    constexpr Tex2F() = default;
    constexpr Tex2F(float uu, float vv) : u(uu), v(vv) {}
};

// One batch vertex: position, colour (normalised bytes), texture coordinates; 24 bytes.
struct V3F_C4B_T2F {
    Vec3 vertices;
    Color4B colors;
    Tex2F texCoords;
};

// Four vertices in the order top-left, bottom-left, top-right, bottom-right; drawn as the
// triangles (0, 1, 2) and (3, 2, 1). Zero-initialised by default.
struct V3F_C4B_T2F_Quad {
    V3F_C4B_T2F tl;
    V3F_C4B_T2F bl;
    V3F_C4B_T2F tr;
    V3F_C4B_T2F br;
};

// A 2D vertex of nodes that keep their own vertex lists (draw node, progress timer):
// position, colour (normalised bytes), texture coordinates; 20 bytes.
struct V2F_C4B_T2F {
    Vec2 vertices;
    Color4B colors;
    Tex2F texCoords;
};

struct BlendFunc {
    GLenum src;
    GLenum dst;

    bool operator==(const BlendFunc& other) const { return src == other.src && dst == other.dst; }
    bool operator!=(const BlendFunc& other) const { return !(*this == other); }

    // Blending off; the default of every command.
    static const BlendFunc DISABLE;
    // Premultiplied alpha.
    static const BlendFunc ALPHA_PREMULTIPLIED;
    // Straight alpha.
    static const BlendFunc ALPHA_NON_PREMULTIPLIED;
    static const BlendFunc ADDITIVE;
};

inline constexpr BlendFunc BlendFunc::DISABLE = {GL_ONE, GL_ZERO};
inline constexpr BlendFunc BlendFunc::ALPHA_PREMULTIPLIED = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
inline constexpr BlendFunc BlendFunc::ALPHA_NON_PREMULTIPLIED = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
inline constexpr BlendFunc BlendFunc::ADDITIVE = {GL_SRC_ALPHA, GL_ONE};

// Indices are 16-bit: one index buffer addresses at most 65536 vertices, 16384 quads.
constexpr int kMaxIndexedVertices = 65536;
constexpr int kMaxIndexedQuads = kMaxIndexedVertices / 4;

// Writes the two triangles (0,1,2) and (3,2,1) of each of `quads` consecutive quads of
// four vertices: the index pattern the renderer and texture atlases draw quads with.
inline void fillQuadIndices(GLushort* indices, size_t quads) {
    for (size_t q = 0; q < quads; ++q) {
        GLushort* idx = indices + q * 6;
        const auto base = static_cast<GLushort>(q * 4);
        idx[0] = base;
        idx[1] = static_cast<GLushort>(base + 1);
        idx[2] = static_cast<GLushort>(base + 2);
        idx[3] = static_cast<GLushort>(base + 3);
        idx[4] = static_cast<GLushort>(base + 2);
        idx[5] = static_cast<GLushort>(base + 1);
    }
}

// Indexed triangles handed to a triangles command; the arrays belong to the caller.
struct Triangles {
    V3F_C4B_T2F* vertices = nullptr;
    unsigned short* indices = nullptr;
    int64_t vertexCount = 0;
    int64_t indexCount = 0;
};

static_assert(sizeof(Vec3) == 12, "Vec3 must be three packed floats");
static_assert(sizeof(V3F_C4B_T2F) == 24, "batch vertex layout is 24 bytes");
static_assert(offsetof(V3F_C4B_T2F, colors) == 12, "colour at byte 12");
static_assert(offsetof(V3F_C4B_T2F, texCoords) == 16, "texture coordinates at byte 16");
static_assert(sizeof(V2F_C4B_T2F) == 20, "2D vertex layout is 20 bytes");
static_assert(offsetof(V2F_C4B_T2F, colors) == 8, "2D vertex colour at byte 8");
static_assert(offsetof(V2F_C4B_T2F, texCoords) == 12, "2D vertex texture coordinates at byte 12");
static_assert(sizeof(V3F_C4B_T2F_Quad) == 96, "a quad is 96 bytes");
static_assert(sizeof(BlendFunc) == 8, "blend pair is two 32-bit enums");

}  // namespace ge2d
