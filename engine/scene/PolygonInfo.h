#pragma once
// PolygonInfo: the triangles a sprite draws. Normally it points at the sprite's own quad
// (not owned); a sheet frame with a mesh gives it owned vertex and index arrays instead.
// Copies are always deep, so two infos never free the same arrays.

#include <cstdint>
#include <string>

#include "core/math/Geometry.h"
#include "renderer/RenderTypes.h"

namespace ge2d {

class PolygonInfo {
public:
    PolygonInfo() = default;
    PolygonInfo(const PolygonInfo& other);
    PolygonInfo& operator=(const PolygonInfo& other);
    ~PolygonInfo();

    // Frees what it owns and points at the quad's four vertices with the shared index list
    // 0, 1, 2, 3, 2, 1. The quad must outlive this info's use of it.
    void setQuad(V3F_C4B_T2F_Quad* quad);
    // Takes ownership of arrays made with new[] (either may be null with a count of 0).
    void adoptTriangles(V3F_C4B_T2F* vertices, int64_t vertexCount, unsigned short* indices,
                        int64_t indexCount);
    // Frees the arrays when owned; the counts are left to the caller.
    void releaseVertsAndIndices();

    int64_t getVertCount() const { return triangles.vertexCount; }
    int64_t getTrianglesCount() const { return triangles.indexCount / 3; }

    // Rectangle of the polygon in pixels.
    Rect rect;
    std::string fileName;
    Triangles triangles;
    bool ownsVertices = true;

private:
    void copyFrom(const PolygonInfo& other);
};

}  // namespace ge2d
