#pragma once
// Buffer-backed geometry for primitive commands: vertex buffers with attribute streams,
// an optional index buffer, and a primitive that draws a range of them.

#include <GLES2/gl2.h>

#include <cstddef>
#include <map>

#include "core/base/Ref.h"

namespace ge2d {

class VertexBuffer : public Ref {
public:
    // A GL buffer of vertexNumber vertices of sizePerVertex bytes (GL_STATIC_DRAW).
    static VertexBuffer* create(int sizePerVertex, int vertexNumber);
    ~VertexBuffer() override;

    bool updateVertices(const void* vertices, int count, int begin);
    GLuint getVBO() const { return _vbo; }
    int getSizePerVertex() const { return _sizePerVertex; }
    int getVertexNumber() const { return _vertexNumber; }

private:
    VertexBuffer() = default;
    GLuint _vbo = 0;
    int _sizePerVertex = 0;
    int _vertexNumber = 0;
};

class IndexBuffer : public Ref {
public:
    enum class IndexType : int { INDEX_TYPE_SHORT_16 = 0, INDEX_TYPE_UINT_32 = 1 };

    static IndexBuffer* create(IndexType type, int number);
    ~IndexBuffer() override;

    bool updateIndices(const void* indices, int count, int begin);
    GLuint getVBO() const { return _vbo; }
    IndexType getType() const { return _type; }
    int getSizePerIndex() const { return _type == IndexType::INDEX_TYPE_SHORT_16 ? 2 : 4; }
    int getIndexNumber() const { return _indexNumber; }

private:
    IndexBuffer() = default;
    GLuint _vbo = 0;
    IndexType _type = IndexType::INDEX_TYPE_SHORT_16;
    int _indexNumber = 0;
};

struct VertexStreamAttribute {
    bool normalize = false;
    int offset = 0;
    int semantic = 0;  // the GL attribute index
    GLenum type = GL_FLOAT;
    int size = 0;
};

class VertexData : public Ref {
public:
    static VertexData* create();
    ~VertexData() override;

    // Adds or replaces the stream of the attribute's semantic; the buffer is retained.
    bool setStream(VertexBuffer* buffer, const VertexStreamAttribute& stream);
    void removeStream(int semantic);
    size_t getVertexStreamCount() const { return _streams.size(); }
    // Enables the streams' attribute arrays and points them into their buffers.
    void use();

private:
    struct BufferAttribute {
        VertexBuffer* buffer;
        VertexStreamAttribute stream;
    };
    VertexData() = default;
    std::map<int, BufferAttribute> _streams;
};

class Primitive : public Ref {
public:
    static Primitive* create(VertexData* vertexData, IndexBuffer* indexBuffer, GLenum type);
    ~Primitive() override;

    void setStart(int start) { _start = start; }
    void setCount(int count) { _count = count; }
    int getStart() const { return _start; }
    int getCount() const { return _count; }
    GLenum getType() const { return _type; }
    void draw();

private:
    Primitive() = default;
    VertexData* _verts = nullptr;
    IndexBuffer* _indices = nullptr;
    int _start = 0;
    int _count = 0;
    GLenum _type = GL_POINTS;
};

}  // namespace ge2d
