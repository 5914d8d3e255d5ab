/*
 * Manages one malloc block per buffer, so that each block has a single owner. Assignments and the
 * destructor free the old block through clear, and whatever gives a block away nulls its own
 * pointer so that it is not freed twice.
 */
#include "core/util/ByteBuffer.h"

#include <cstdlib>
#include <cstring>

#include "core/base/Log.h"

namespace ge2d {

const ByteBuffer ByteBuffer::Null;

ByteBuffer::ByteBuffer(const ByteBuffer& other) {
    // The members start out null and 0, so the clear inside copy has nothing to free here.
    copy(other._bytes, other._size);
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept : _bytes(other._bytes), _size(other._size) {
    other._bytes = nullptr;
    other._size = 0;
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
    if (this != &other) copy(other._bytes, other._size);
    return *this;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    moveAssign(other);
    return *this;
}

ByteBuffer::~ByteBuffer() {
    clear();
}

void ByteBuffer::moveAssign(ByteBuffer& other) {
    if (this == &other) return;
    clear();
    _bytes = other._bytes;
    _size = other._size;
    other._bytes = nullptr;
    other._size = 0;
}

void ByteBuffer::clear() {
    std::free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

// If the allocation fails the buffer ends up empty; the old contents are not kept.
void ByteBuffer::copy(const unsigned char* bytes, int64_t n) {
    // Copying a part of our own block: take the copy before freeing it.
    unsigned char* block = nullptr;
    if (n > 0 && bytes) {
        block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(n)));
        if (!block) {
            logMessage("BYTEBUFFER: cannot allocate %lld bytes", static_cast<long long>(n));
            n = 0;
        } else {
            std::memcpy(block, bytes, static_cast<size_t>(n));
        }
    }
    clear();
    if (block) {
        _bytes = block;
        _size = n;
    }
}

void ByteBuffer::fastSet(unsigned char* bytes, int64_t n) {
    // The block is ours from here on, even with a size of 0, so it is freed later.
    if (bytes != _bytes) clear();
    _bytes = bytes;
    _size = (bytes && n > 0) ? n : 0;
}

unsigned char* ByteBuffer::takeBytes(int64_t* outSize) {
    unsigned char* bytes = _bytes;
    // The size is read before it is reset, since the caller cannot ask for it afterwards.
    if (outSize) *outSize = _size;
    _bytes = nullptr;
    _size = 0;
    return bytes;
}

}  // namespace ge2d
