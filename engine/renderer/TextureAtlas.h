#pragma once
// TextureAtlas: an array of textured quads on one texture, with its own GL vertex and
// index buffers. The quads are uploaded only when they changed since the last draw.
// Indices are 16-bit, so an atlas holds at most kMaxCapacity quads; writes past the
// capacity grow the atlas first (up to that limit) and are refused beyond it.

#include <GLES2/gl2.h>
#include <sys/types.h>

#include <string>

#include "core/base/Ref.h"
#include "renderer/RenderTypes.h"

namespace ge2d {

class Renderer;
class Texture2D;

class TextureAtlas : public Ref {
public:
    static constexpr ssize_t kMaxCapacity = kMaxIndexedQuads;

    static TextureAtlas* createWithTexture(Texture2D* texture, ssize_t capacity);

    TextureAtlas() = default;
    ~TextureAtlas() override;

    // False (logged) for a capacity outside 0..kMaxCapacity or when memory runs out.
    bool initWithTexture(Texture2D* texture, ssize_t capacity);

    ssize_t getTotalQuads() const { return _totalQuads; }
    ssize_t getCapacity() const { return _capacity; }
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    // The quads for writing; the next draw uploads them.
    V3F_C4B_T2F_Quad* getQuads();
    bool isDirty() const { return _dirty; }

    // Copies a quad to a slot; the total grows to index + 1 when it was smaller.
    void updateQuad(const V3F_C4B_T2F_Quad& quad, ssize_t index);
    // Moves the quads from index on up by one slot and puts the quad there.
    void insertQuad(const V3F_C4B_T2F_Quad& quad, ssize_t index);
    void removeQuadAtIndex(ssize_t index);
    void removeAllQuads() { _totalQuads = 0; }
    // Clamped to the capacity.
    void increaseTotalQuadsWith(ssize_t amount);
    // False when memory runs out (the atlas is then empty with capacity 0) or the
    // capacity is above kMaxCapacity (the atlas is unchanged).
    bool resizeCapacity(ssize_t newCapacity);

    // The draw is counted in `renderer`, or in the director's when it is null.
    void drawQuads(Renderer* renderer = nullptr) { drawNumberOfQuads(_totalQuads, 0, renderer); }
    void drawNumberOfQuads(ssize_t count, ssize_t start = 0, Renderer* renderer = nullptr);

    std::string getDescription() const;

private:
    void setupIndices();
    void setupVBOandVAO();
    void mapBuffers();
    void uploadQuads();
    bool ensureCapacity(ssize_t needed);

    GLushort* _indices = nullptr;
    GLuint _VAOname = 0;
    GLuint _buffersVBO[2] = {0, 0};
    bool _dirty = false;
    ssize_t _totalQuads = 0;
    ssize_t _capacity = 0;
    Texture2D* _texture = nullptr;
    V3F_C4B_T2F_Quad* _quads = nullptr;
    bool _usesVAO = false;
};

}  // namespace ge2d
