/*
 * Owns GL vertex and index buffers and draws ranges of them. Buffers are created with a fixed
 * capacity and filled by the update methods; VertexData maps attribute indices to places in vertex
 * buffers, and Primitive joins it with an optional index buffer. Primitive::draw first calls
 * VertexData::use to set the attributes, then issues the draw and unbinds both buffer targets.
 * Objects share buffers by reference count, and creating, updating, drawing or destroying them
 * needs a current GL context.
 */
#include "renderer/Primitive.h"

#include <new>

#include "core/base/Macros.h"
#include "renderer/GLStateCache.h"

namespace ge2d {

namespace {

// Null passes through, so a create function can hand on a failed allocation as null.
template <typename T>
T* autoreleased(T* object) {
    if (object) object->autorelease();
    return object;
}

// Subtracting from the capacity avoids the overflow that begin + count could cause. With capacity
// 100 and begin 90, a count of 10 fits and 11 does not; a count of 0 fits even at begin 100.
bool bufferRangeFits(int count, int begin, int capacity) {
    return count >= 0 && begin >= 0 && begin <= capacity && count <= capacity - begin;
}

}  // namespace

// --- VertexBuffer.

VertexBuffer* VertexBuffer::create(int sizePerVertex, int vertexNumber) {
    if (sizePerVertex <= 0 || vertexNumber <= 0) return nullptr;
    auto* buffer = new (std::nothrow) VertexBuffer();
    if (!buffer) return nullptr;
    buffer->_sizePerVertex = sizePerVertex;
    buffer->_vertexNumber = vertexNumber;
    glGenBuffers(1, &buffer->_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, buffer->_vbo);
    // Storage is allocated without data, so its contents are undefined until updateVertices fills
    // them. The cast comes before the multiplication so the size is computed in GLsizeiptr: 100
    // vertices of 24 bytes take 2400 bytes.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizePerVertex) * vertexNumber, nullptr,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return autoreleased(buffer);
}

VertexBuffer::~VertexBuffer() {
    if (_vbo) glDeleteBuffers(1, &_vbo);
}

// count and begin are in vertices, not bytes: with 24-byte vertices, begin 10 and count 5 write
// 120 bytes at offset 240. A range that does not fit is rejected whole, leaving the buffer
// unchanged.
bool VertexBuffer::updateVertices(const void* vertices, int count, int begin) {
    if (!vertices || !bufferRangeFits(count, begin, _vertexNumber)) return false;
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(begin) * _sizePerVertex,
                    static_cast<GLsizeiptr>(count) * _sizePerVertex, vertices);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

// --- IndexBuffer.

IndexBuffer* IndexBuffer::create(IndexType type, int number) {
    if (number <= 0) return nullptr;
    auto* buffer = new (std::nothrow) IndexBuffer();
    if (!buffer) return nullptr;
    // The type must be set before the allocation below, because getSizePerIndex reads it: 600
    // indices take 1200 bytes as 16-bit and 2400 as 32-bit.
    buffer->_type = type;
    buffer->_indexNumber = number;
    glGenBuffers(1, &buffer->_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->_vbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer->getSizePerIndex()) * number,
                 nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return autoreleased(buffer);
}

IndexBuffer::~IndexBuffer() {
    if (_vbo) glDeleteBuffers(1, &_vbo);
}

// count and begin are in indices, and the data must already have the width chosen at creation,
// since nothing is converted.
bool IndexBuffer::updateIndices(const void* indices, int count, int begin) {
    if (!indices || !bufferRangeFits(count, begin, _indexNumber)) return false;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _vbo);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(begin) * getSizePerIndex(),
                    static_cast<GLsizeiptr>(count) * getSizePerIndex(), indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

// --- VertexData.

VertexData* VertexData::create() {
    return autoreleased(new (std::nothrow) VertexData());
}

VertexData::~VertexData() {
    // Each stream holds its own reference, so a buffer used by three streams is released three
    // times.
    for (auto& entry : _streams) entry.second.buffer->release();
}

bool VertexData::setStream(VertexBuffer* buffer, const VertexStreamAttribute& stream) {
    if (!buffer || stream.semantic < 0 || stream.semantic >= kMaxVertexAttribs) return false;
    // Retained before the old stream is removed: if that stream held the last reference to this
    // same buffer, removing it first would destroy the buffer.
    buffer->retain();
    removeStream(stream.semantic);
    _streams[stream.semantic] = BufferAttribute{buffer, stream};
    return true;
}

void VertexData::removeStream(int semantic) {
    auto it = _streams.find(semantic);
    if (it == _streams.end()) return;
    it->second.buffer->release();
    _streams.erase(it);
}

void VertexData::use() {
    uint32_t mask = 0;
    // Streams at attribute indices 0 and 2 give mask 5; setStream's range check keeps the shift
    // within bounds.
    for (auto& entry : _streams) mask |= 1u << entry.second.stream.semantic;
    enableGLVertexAttribs(mask);
    GLuint lastVBO = 0;
    for (auto& entry : _streams) {
        const VertexStreamAttribute& s = entry.second.stream;
        VertexBuffer* buffer = entry.second.buffer;
        // Neighbouring streams that share a buffer, as with interleaved vertices, bind it once. GL
        // captures the bound buffer in each pointer call, so the bind has to come first.
        if (buffer->getVBO() != lastVBO) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer->getVBO());
            lastVBO = buffer->getVBO();
        }
        glVertexAttribPointer(static_cast<GLuint>(s.semantic), s.size, s.type,
                              s.normalize ? GL_TRUE : GL_FALSE, buffer->getSizePerVertex(),
                              reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(s.offset)));
    }
}

// --- Primitive.

Primitive* Primitive::create(VertexData* vertexData, IndexBuffer* indexBuffer, GLenum type) {
    if (!vertexData) return nullptr;
    auto* primitive = new (std::nothrow) Primitive();
    if (!primitive) return nullptr;
    primitive->_verts = vertexData;
    vertexData->retain();
    // The index buffer may be null, in which case draw takes vertices in order. Count starts at 0,
    // so nothing is drawn until setCount is called.
    primitive->_indices = indexBuffer;
    GE_SAFE_RETAIN(indexBuffer);
    primitive->_type = type;
    return autoreleased(primitive);
}

Primitive::~Primitive() {
    GE_SAFE_RELEASE(_verts);
    GE_SAFE_RELEASE(_indices);
}

void Primitive::draw() {
    if (!_verts) return;
    _verts->use();
    if (_indices) {
        const GLenum type = _indices->getType() == IndexBuffer::IndexType::INDEX_TYPE_SHORT_16
                                ? GL_UNSIGNED_SHORT
                                : GL_UNSIGNED_INT;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indices->getVBO());
        // An indexed draw takes its start as a byte offset: start 6 becomes 12 with 16-bit indices
        // and 24 with 32-bit ones. In the unindexed branch start is a vertex number and is passed
        // as it is.
        const intptr_t offset = static_cast<intptr_t>(_start) * _indices->getSizePerIndex();
        glDrawElements(_type, _count, type, reinterpret_cast<const GLvoid*>(offset));
    } else {
        glDrawArrays(_type, _start, _count);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace ge2d
