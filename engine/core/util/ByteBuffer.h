#pragma once
// ByteBuffer: an owned block of bytes (from malloc) and its size. File reads, packed
// entries and decoded images travel in these. Copies are deep; moves hand the block over.

#include <cstdint>

namespace ge2d {

class ByteBuffer {
public:
    // An empty buffer shared by the whole program, handed out (by copy) when a read has
    // nothing to return.
    static const ByteBuffer Null;

    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer& other);
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(const ByteBuffer& other);
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer();

    // Frees what this holds and takes the other's block; the other becomes empty.
    void moveAssign(ByteBuffer& other);
    // Frees the block; pointer null, size 0.
    void clear();
    // Replaces the contents by a copy of n bytes; n <= 0 leaves the buffer empty.
    void copy(const unsigned char* bytes, int64_t n);
    // Adopts a block obtained with malloc, without copying; any block held before is freed.
    void fastSet(unsigned char* bytes, int64_t n);
    // Hands the block to the caller (who frees it with free); the buffer becomes empty.
    unsigned char* takeBytes(int64_t* outSize = nullptr);

    bool isNull() const { return _bytes == nullptr || _size == 0; }
    unsigned char* getBytes() const { return _bytes; }
    int64_t getSize() const { return _size; }

private:
    unsigned char* _bytes = nullptr;
    int64_t _size = 0;
};

}  // namespace ge2d
