// Index: container tests; zlib/gzip inflation with a growing buffer; the GEZ header and
// its plain and enciphered forms; the GEZp key and key stream.

#include "renderer/image/ImageContainers.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "renderer/image/ImageDefaults.h"

namespace ge2d {

namespace {

constexpr size_t kGEZHeaderSize = 16;
// The length field at offset 12 is enciphered with the payload; the signature, compression type
// and version before it stay readable, so a container can be rejected before any deciphering.
constexpr size_t kGEZCipherStart = 12;

// Filled field by field, never laid over the bytes: bytes 8 to 11 of the stored header have no
// member here, so the length sits at offset 12 in the data but at 8 in this struct.
struct GEZHeader {
    char signature[4];
    uint16_t compressionType;
    uint16_t version;
    uint32_t uncompressedLength;
};

uint16_t readBE16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t readBE32(const unsigned char* p) {
    // Each byte is widened before its shift, because a promoted int would overflow for a top byte
    // of 0x80 or more.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

GEZHeader readGEZHeader(const unsigned char* bytes) {
    GEZHeader h;
    std::memcpy(h.signature, bytes, 4);
    h.compressionType = readBE16(bytes + 4);
    h.version = readBE16(bytes + 6);
    h.uncompressedLength = readBE32(bytes + 12);
    return h;
}

std::mutex& keyMutex() {
    static std::mutex m;
    return m;
}

// The reference is to shared state, so callers hold keyMutex for as long as they use it.
GEZKey& keyStorage() {
    static GEZKey key = {image_defaults::kGEZDefaultKey[0], image_defaults::kGEZDefaultKey[1],
                         image_defaults::kGEZDefaultKey[2], image_defaults::kGEZDefaultKey[3]};
    return key;
}

// One key-stream word per word index: the key word for the index, mixed with the index
// and its neighbour key word through a 32-bit avalanche finaliser.
uint32_t keyStreamWord(const GEZKey& key, uint32_t index) {
    // Both key indexes wrap at four, so index 3 mixes key[3] with key[0]. The shift pair rotates
    // the neighbour left by 7 bits.
    uint32_t x =
        key[index & 3] ^ (index * 0x9E3779B9u) ^ (key[(index + 1) & 3] << 7 | key[(index + 1) & 3] >> 25);
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x;
}

// The false becomes 0 in inflateMemoryWithHint, its failure value; inflateGEZPayload ignores it
// and returns -1 itself.
bool releaseAndFail(unsigned char** out) {
    std::free(*out);
    *out = nullptr;
    return false;
}

// Unwraps a checked GEZ container whose payload is at bytes + 16. The zlib count must
// equal the header's length, so a short stream never passes for a whole one.
int inflateGEZPayload(const unsigned char* bytes, ssize_t length, uint32_t expected, unsigned char** out) {
    *out = nullptr;
    // Checked before malloc, since the length comes from the data. The limit also keeps the final
    // cast to int in range.
    if (expected == 0 || static_cast<int64_t>(expected) > image_defaults::kMaxUnwrappedSize) return -1;
    *out = static_cast<unsigned char*>(std::malloc(expected));
    if (!*out) return -1;
    // Goes in as the buffer's capacity and comes back as the bytes written.
    uLongf produced = expected;
    int rc = uncompress(*out, &produced, bytes + kGEZHeaderSize, static_cast<uLong>(length - kGEZHeaderSize));
    if (rc != Z_OK || produced != expected) {
        releaseAndFail(out);
        return -1;
    }
    return static_cast<int>(expected);
}

}  // namespace

bool isGEZBuffer(const unsigned char* bytes, ssize_t length) {
    if (!bytes || length < static_cast<ssize_t>(kGEZHeaderSize)) return false;
    return bytes[0] == 'G' && bytes[1] == 'E' && bytes[2] == 'Z' && (bytes[3] == '!' || bytes[3] == 'p');
}

bool isGZipBuffer(const unsigned char* bytes, ssize_t length) {
    return bytes && length >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

ssize_t inflateMemoryWithHint(const unsigned char* bytes, ssize_t length, unsigned char** out,
                              ssize_t outLengthHint, int64_t maxSize) {
    *out = nullptr;
    // A zero hint must be refused, because doubling a capacity of 0 would never grow it.
    if (!bytes || length <= 0 || outLengthHint <= 0 || maxSize <= 0) return 0;
    size_t capacity = static_cast<size_t>(std::min<int64_t>(outLengthHint, maxSize));
    *out = static_cast<unsigned char*>(std::malloc(capacity));
    if (!*out) return 0;

    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = *out;
    stream.avail_out = static_cast<uInt>(capacity);
    // 15 is the largest window; adding 32 makes zlib detect a zlib or gzip header by itself.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return releaseAndFail(out);

    for (;;) {
        int rc = inflate(&stream, Z_NO_FLUSH);
        // The only way out with success; input after this end marker is not read.
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR with output room left means the input ended before the end marker.
        bool outputFull = stream.avail_out == 0;
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR ||
            (rc == Z_BUF_ERROR && !outputFull) || (rc == Z_OK && !outputFull && stream.avail_in == 0)) {
            inflateEnd(&stream);
            return releaseAndFail(out);
        }
        if (!outputFull) continue;
        if (static_cast<int64_t>(capacity) >= maxSize) {
            inflateEnd(&stream);
            return releaseAndFail(out);
        }
        // From 256 KiB, ten doublings reach the 256 MiB limit; the min makes the last step land on
        // maxSize exactly.
        size_t grown = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(capacity) * 2, maxSize));
        auto* bigger = static_cast<unsigned char*>(std::realloc(*out, grown));
        // A failed realloc leaves the old block allocated, so *out must still point to it for the
        // release.
        if (!bigger) {
            inflateEnd(&stream);
            return releaseAndFail(out);
        }
        *out = bigger;
        // realloc may move the block, so the write position is rebuilt from the old capacity,
        // which must not be updated until afterwards.
        stream.next_out = *out + capacity;
        stream.avail_out = static_cast<uInt>(grown - capacity);
        capacity = grown;
    }
    ssize_t produced = static_cast<ssize_t>(capacity - stream.avail_out);
    inflateEnd(&stream);
    // A valid stream that holds no bytes counts as a failure, so 0 always comes with a null *out.
    if (produced == 0) releaseAndFail(out);
    return produced;
}

ssize_t inflateMemoryWithHint(const unsigned char* bytes, ssize_t length, unsigned char** out,
                              ssize_t outLengthHint) {
    return inflateMemoryWithHint(bytes, length, out, outLengthHint, image_defaults::kMaxUnwrappedSize);
}

ssize_t inflateGZipBuffer(const unsigned char* bytes, ssize_t length, unsigned char** out) {
    return inflateMemoryWithHint(bytes, length, out, image_defaults::kGZipStartSize);
}

int inflateGEZBuffer(const unsigned char* bytes, ssize_t length, unsigned char** out) {
    *out = nullptr;
    if (!isGEZBuffer(bytes, length)) return -1;
    // For "GEZp" the length read here is still enciphered; only the signature, type and version
    // are usable.
    GEZHeader header = readGEZHeader(bytes);
    if (header.compressionType != 0) return -1;
    if (header.signature[3] == '!') {
        if (header.version > 2) return -1;
        return inflateGEZPayload(bytes, length, header.uncompressedLength, out);
    }
    if (header.version != 0) return -1;
    // Deciphered in a copy: the caller's bytes may be shared or read-only.
    auto* copy = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length)));
    if (!copy) return -1;
    std::memcpy(copy, bytes, static_cast<size_t>(length));
    // The key is a copy taken under the lock, so a setGEZKey from another thread cannot change it
    // halfway through.
    applyGEZKeyStream(copy, static_cast<size_t>(length), getGEZKey());
    // The length is read again, now deciphered.
    int result = inflateGEZPayload(copy, length, readBE32(copy + 12), out);
    std::free(copy);
    return result;
}

void setGEZKey(const GEZKey& key) {
    std::lock_guard<std::mutex> lock(keyMutex());
    keyStorage() = key;
}

GEZKey getGEZKey() {
    std::lock_guard<std::mutex> lock(keyMutex());
    return keyStorage();
}

void applyGEZKeyStream(unsigned char* bytes, size_t length, const GEZKey& key) {
    if (!bytes || length < kGEZCipherStart + 4) return;
    // One to three bytes left over stay as they are: a length of 30 gives 4 words, offsets 12 to
    // 27, and the last 2 bytes are untouched.
    size_t words = (length - kGEZCipherStart) / 4;
    for (size_t i = 0; i < words; ++i) {
        unsigned char* p = bytes + kGEZCipherStart + i * 4;
        uint32_t ks = keyStreamWord(key, static_cast<uint32_t>(i));
        // Taking the low byte of the word first, byte by byte, gives the same result on any host
        // byte order and needs no alignment.
        for (int b = 0; b < 4; ++b) p[b] ^= static_cast<unsigned char>(ks >> (8 * b));
    }
}

}  // namespace ge2d
