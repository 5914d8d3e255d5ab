/*
 * Keeps a sprite's triangle list in one of two states, told apart by ownsVertices: arrays this
 * object must free, or pointers into a quad that belongs to someone else. Replacing the list goes
 * through releaseVertsAndIndices first, while the flag still describes the old arrays, and only
 * then sets the flag for the new ones. Copying turns either state into owned arrays.
 */
#include "scene/PolygonInfo.h"

#include <algorithm>
#include <new>

namespace ge2d {

namespace {
// Two triangles of a quad laid out top-left, bottom-left, top-right, bottom-right.
unsigned short s_quadIndices[6] = {0, 1, 2, 3, 2, 1};
}  // namespace

PolygonInfo::PolygonInfo(const PolygonInfo& other) {
    copyFrom(other);
}

PolygonInfo& PolygonInfo::operator=(const PolygonInfo& other) {
    if (this != &other) copyFrom(other);
    return *this;
}

PolygonInfo::~PolygonInfo() {
    releaseVertsAndIndices();
}

void PolygonInfo::copyFrom(const PolygonInfo& other) {
    releaseVertsAndIndices();
    fileName = other.fileName;
    rect = other.rect;
    ownsVertices = true;
    triangles = Triangles();
    const int64_t vc = std::max<int64_t>(other.triangles.vertexCount, 0);
    const int64_t ic = std::max<int64_t>(other.triangles.indexCount, 0);
    auto* vertices = vc ? new (std::nothrow) V3F_C4B_T2F[static_cast<size_t>(vc)] : nullptr;
    auto* indices = ic ? new (std::nothrow) unsigned short[static_cast<size_t>(ic)] : nullptr;
    // Copying is all or nothing: a failed allocation, or a count without a source array, leaves
    // the list empty, though fileName and rect are already copied.
    if ((vc && !vertices) || (ic && !indices) || (vc && !other.triangles.vertices) ||
        (ic && !other.triangles.indices)) {
        delete[] vertices;
        delete[] indices;
        return;
    }
    std::copy_n(other.triangles.vertices, vc, vertices);
    std::copy_n(other.triangles.indices, ic, indices);
    triangles = Triangles{vertices, indices, vc, ic};
}

void PolygonInfo::setQuad(V3F_C4B_T2F_Quad* quad) {
    releaseVertsAndIndices();
    ownsVertices = false;
    // The quad's four corners are read as one array starting at tl, so they must lie in memory in
    // the order the index list expects.
    triangles.vertices = &quad->tl;
    triangles.indices = s_quadIndices;
    triangles.vertexCount = 4;
    triangles.indexCount = 6;
}

void PolygonInfo::adoptTriangles(V3F_C4B_T2F* vertices, int64_t vertexCount, unsigned short* indices,
                                 int64_t indexCount) {
    releaseVertsAndIndices();
    ownsVertices = true;
    triangles = Triangles{vertices, indices, vertexCount, indexCount};
}

void PolygonInfo::releaseVertsAndIndices() {
    if (!ownsVertices) return;
    delete[] triangles.vertices;
    delete[] triangles.indices;
    triangles.vertices = nullptr;
    triangles.indices = nullptr;
}

}  // namespace ge2d
