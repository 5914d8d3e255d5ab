// Index: creation; GL buffers; quads (write, insert, remove, resize); drawing.

#include "renderer/TextureAtlas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderServices.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

namespace ge2d {

namespace {

constexpr size_t kQuadBytes = sizeof(V3F_C4B_T2F_Quad);
constexpr size_t kQuadIndexBytes = 6 * sizeof(GLushort);

// The pointers are byte offsets into whichever buffer is bound to GL_ARRAY_BUFFER at the time of
// the call, so the quad buffer must be bound first. GL_TRUE on the colour scales its bytes from
// 0..255 to 0..1 for the shader.
void setQuadAttribPointers() {
    const GLsizei stride = sizeof(V3F_C4B_T2F);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<GLvoid*>(offsetof(V3F_C4B_T2F, vertices)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<GLvoid*>(offsetof(V3F_C4B_T2F, colors)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<GLvoid*>(offsetof(V3F_C4B_T2F, texCoords)));
}

bool capacityInRange(ssize_t capacity) {
    return capacity >= 0 && capacity <= TextureAtlas::kMaxCapacity;
}

}  // namespace

TextureAtlas* TextureAtlas::createWithTexture(Texture2D* texture, ssize_t capacity) {
    auto* atlas = new (std::nothrow) TextureAtlas();
    if (!atlas) return nullptr;
    if (!atlas->initWithTexture(texture, capacity)) {
        delete atlas;
        return nullptr;
    }
    atlas->autorelease();
    return atlas;
}

TextureAtlas::~TextureAtlas() {
    std::free(_quads);
    std::free(_indices);
    if (_buffersVBO[0] || _buffersVBO[1]) glDeleteBuffers(2, _buffersVBO);
    if (_VAOname) {
        glext::functions().deleteVertexArrays(1, &_VAOname);
        bindGLVAO(0);
    }
    GE_SAFE_RELEASE(_texture);
}

bool TextureAtlas::initWithTexture(Texture2D* texture, ssize_t capacity) {
    if (!capacityInRange(capacity)) {
        logMessage("TEXTUREATLAS: capacity %zd is outside 0..%zd (16-bit indices)", capacity, kMaxCapacity);
        return false;
    }
    _totalQuads = 0;
    _capacity = capacity;
    // Retaining before releasing keeps the texture alive when the one passed in is the one already
    // held.
    GE_SAFE_RETAIN(texture);
    GE_SAFE_RELEASE(_texture);
    _texture = texture;
    const auto count = static_cast<size_t>(capacity);
    // At least one slot is allocated even for capacity 0, because calloc of zero bytes may return
    // null and would then look like a failure below.
    _quads = static_cast<V3F_C4B_T2F_Quad*>(std::calloc(std::max<size_t>(count, 1), kQuadBytes));
    _indices = static_cast<GLushort*>(std::calloc(std::max<size_t>(count, 1), kQuadIndexBytes));
    if (!_quads || !_indices) {
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        GE_SAFE_RELEASE_NULL(_texture);
        return false;
    }
    // The index array has to be filled before either branch below copies it into its GL buffer.
    setupIndices();
    _usesVAO = usesVertexArrayObjects();
    if (_usesVAO) {
        setupVBOandVAO();
    } else {
        glGenBuffers(2, _buffersVBO);
        mapBuffers();
    }
    _dirty = true;
    return true;
}

void TextureAtlas::setTexture(Texture2D* texture) {
    GE_SAFE_RETAIN(texture);
    GE_SAFE_RELEASE(_texture);
    _texture = texture;
}

// Handing out a writable pointer counts as a change. The pointer is good only until the capacity
// changes, since realloc may move the array, and writes made through it after the next draw do not
// set the dirty flag again.
V3F_C4B_T2F_Quad* TextureAtlas::getQuads() {
    _dirty = true;
    return _quads;
}

std::string TextureAtlas::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof text, "<TextureAtlas | totalQuads = %d>", static_cast<int>(_totalQuads));
    return text;
}

// --- GL buffers.

void TextureAtlas::setupIndices() {
    fillQuadIndices(_indices, static_cast<size_t>(_capacity));
}

// Records the attribute layout and the index buffer in the VAO once, so a draw only has to bind
// the VAO. The attribute pointers remember the buffer bound when they are set, which is why the
// vertex buffer is bound before them.
void TextureAtlas::setupVBOandVAO() {
    glext::functions().genVertexArrays(1, &_VAOname);
    bindGLVAO(_VAOname);
    glGenBuffers(2, _buffersVBO);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
    for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
    setQuadAttribPointers();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadIndexBytes * _capacity), _indices,
                 GL_STATIC_DRAW);
    // The VAO is unbound before the index buffer, because the GL_ELEMENT_ARRAY_BUFFER binding
    // belongs to the bound VAO; the other order would detach the indices from it.
    bindGLVAO(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Gives both buffers new storage for the present capacity. VAO 0 is bound first so that the index
// buffer bindings here do not change another VAO. The buffer names stay the same, so an atlas VAO
// that refers to them stays valid.
void TextureAtlas::mapBuffers() {
    bindGLVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadIndexBytes * _capacity), _indices,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// --- Quads.

bool TextureAtlas::ensureCapacity(ssize_t needed) {
    if (needed <= _capacity) return true;
    if (needed > kMaxCapacity) {
        logMessage("TEXTUREATLAS: quad %zd is past the largest capacity %zd (16-bit indices)", needed - 1,
                   kMaxCapacity);
        return false;
    }
    // Grow by half again, so a run of appends does not reallocate every time.
    const ssize_t grown = std::min(kMaxCapacity, std::max(needed, _capacity + _capacity / 2));
    // With capacity 10, a need of 11 grows to 15 and a need of 20 grows to 20. The limit is
    // applied last and still covers the need, which was checked against it above.
    return resizeCapacity(grown);
}

// A write past the total makes the slots in between count as quads too: with 2 quads, writing
// index 5 sets the total to 6, and slots 2 to 4 are drawn with whatever they hold.
void TextureAtlas::updateQuad(const V3F_C4B_T2F_Quad& quad, ssize_t index) {
    if (index < 0 || !ensureCapacity(index + 1)) return;
    _quads[index] = quad;
    _totalQuads = std::max(_totalQuads, index + 1);
    _dirty = true;
}

void TextureAtlas::insertQuad(const V3F_C4B_T2F_Quad& quad, ssize_t index) {
    if (index < 0) return;
    // Past the last quad there is nothing to move up: it is a plain write.
    if (index >= _totalQuads) {
        updateQuad(quad, index);
        return;
    }
    if (!ensureCapacity(_totalQuads + 1)) return;
    // The ranges overlap, so memmove is needed rather than memcpy. With 4 quads and index 1, three
    // quads move from slots 1..3 to 2..4; the capacity check above made room for the last one.
    std::memmove(&_quads[index + 1], &_quads[index], kQuadBytes * static_cast<size_t>(_totalQuads - index));
    _quads[index] = quad;
    _totalQuads++;
    _dirty = true;
}

void TextureAtlas::removeQuadAtIndex(ssize_t index) {
    if (index < 0 || index >= _totalQuads) return;
    // Counts the quads behind the removed one, which close the gap in their old order: with 4
    // quads and index 1, slots 2 and 3 move to 1 and 2.
    const ssize_t following = _totalQuads - index - 1;
    if (following > 0)
        std::memmove(&_quads[index], &_quads[index + 1], kQuadBytes * static_cast<size_t>(following));
    _totalQuads--;
    _dirty = true;
}

void TextureAtlas::increaseTotalQuadsWith(ssize_t amount) {
    // A negative amount lowers the total, but not below 0.
    _totalQuads = std::clamp<ssize_t>(_totalQuads + amount, 0, _capacity);
}

// Resizes both arrays, rebuilds the indices and gives the GL buffers matching storage. Shrinking
// drops the quads past the new capacity. Quads that still fit keep their slots.
bool TextureAtlas::resizeCapacity(ssize_t newCapacity) {
    if (newCapacity == _capacity) return true;
    if (!capacityInRange(newCapacity)) {
        logMessage("TEXTUREATLAS: capacity %zd is outside 0..%zd (16-bit indices)", newCapacity,
                   kMaxCapacity);
        return false;
    }
    const ssize_t oldCapacity = _capacity;
    _totalQuads = std::min(_totalQuads, newCapacity);
    _capacity = newCapacity;
    const size_t slots = std::max<size_t>(static_cast<size_t>(newCapacity), 1);
    auto* quads = static_cast<V3F_C4B_T2F_Quad*>(std::realloc(_quads, slots * kQuadBytes));
    // Each successful realloc is stored at once because the old block is then gone. After a failed
    // one the member still points to the old block, so the cleanup below can free both members in
    // either case.
    if (quads) _quads = quads;
    auto* indices = static_cast<GLushort*>(std::realloc(_indices, slots * kQuadIndexBytes));
    if (indices) _indices = indices;
    if (!quads || !indices) {
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        // Capacity 0 matches the null arrays, so draws return early, and a later write grows the
        // atlas from nothing, as realloc of null allocates.
        _totalQuads = _capacity = 0;
        return false;
    }
    // realloc leaves the added slots uninitialised, and mapBuffers uploads the whole capacity, so
    // they get a defined value first.
    if (newCapacity > oldCapacity) std::fill(_quads + oldCapacity, _quads + newCapacity, V3F_C4B_T2F_Quad());
    setupIndices();
    mapBuffers();
    _dirty = true;
    return true;
}

// --- Drawing.

void TextureAtlas::uploadQuads() {
    // Only the quads within the total are copied, though the buffer has room for the full
    // capacity.
    const auto bytes = static_cast<GLsizeiptr>(kQuadBytes * static_cast<size_t>(_totalQuads));
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    if (_usesVAO) {
        // Orphan first, so the driver need not wait for draws still reading the old data.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), nullptr,
                     GL_DYNAMIC_DRAW);
        void* mapped = glext::hasMapBuffer()
                           ? glext::functions().mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES)
                           : nullptr;
        if (mapped) {
            std::memcpy(mapped, _quads, static_cast<size_t>(bytes));
            // The buffer must be unmapped before the draw, as GL refuses to draw from a mapped
            // one.
            glext::functions().unmapBuffer(GL_ARRAY_BUFFER);
        } else {
            glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, _quads);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    } else {
        // The buffer stays bound on this path, because drawNumberOfQuads sets the attribute
        // pointers next and they refer to the bound buffer.
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, _quads);
    }
    _dirty = false;
}

void TextureAtlas::drawNumberOfQuads(ssize_t count, ssize_t start, Renderer* renderer) {
    if (count <= 0 || start < 0 || start >= _capacity) return;
    // Never read past the buffers: they hold exactly the capacity.
    count = std::min(count, _capacity - start);
    bindGLTexture2D(_texture ? _texture->getName() : 0);
    // With an index buffer bound, GL takes this pointer as a byte offset: 6 two-byte indices make
    // 12 bytes a quad, so start = 2 gives 24.
    const auto* offset = reinterpret_cast<GLvoid*>(static_cast<uintptr_t>(start) * kQuadIndexBytes);
    if (_usesVAO) {
        if (_dirty) uploadQuads();
        bindGLVAO(_VAOname);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_SHORT, offset);
        bindGLVAO(0);
    } else {
        if (_dirty) {
            uploadQuads();
        } else {
            // uploadQuads would have bound the vertex buffer; with nothing to upload it has to be
            // bound here for the attribute pointers.
            glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        }
        enableGLVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                              (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                              (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD));
        setQuadAttribPointers();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * 6), GL_UNSIGNED_SHORT, offset);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    if (!renderer) renderer = renderServices().renderer;
    if (renderer) {
        renderer->addDrawnBatches(1);
        // Counts the 6 indices drawn per quad, not its 4 stored vertices.
        renderer->addDrawnVertices(count * 6);
    }
}

}  // namespace ge2d
