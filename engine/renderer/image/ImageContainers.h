#pragma once
// The compressed wrappers an image file may come in: a gzip (or zlib) stream, or the
// engine's "GEZ" container (16-byte big-endian header, then one zlib stream), plain
// ("GEZ!") or enciphered ("GEZp"). Free functions over memory; the out buffers are made
// with malloc and freed by the caller with free.

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace ge2d {

// Four 32-bit words that seed the key stream of "GEZp" containers.
using GEZKey = std::array<uint32_t, 4>;

// At least 16 bytes starting "GEZ!" or "GEZp".
bool isGEZBuffer(const unsigned char* bytes, ssize_t length);
// At least 2 bytes starting 1F 8B.
bool isGZipBuffer(const unsigned char* bytes, ssize_t length);

// The uncompressed length with a new buffer in *out, or -1 with *out null. The input is
// never changed (an enciphered payload is deciphered in a copy).
int inflateGEZBuffer(const unsigned char* bytes, ssize_t length, unsigned char** out);
// inflateMemoryWithHint with the 256 KiB starting size.
ssize_t inflateGZipBuffer(const unsigned char* bytes, ssize_t length, unsigned char** out);
// Inflates one zlib or gzip stream (header detected), doubling the output from the hint
// up to maxSize bytes. The bytes produced with a new buffer in *out, or 0 with *out null.
ssize_t inflateMemoryWithHint(const unsigned char* bytes, ssize_t length, unsigned char** out,
                              ssize_t outLengthHint, int64_t maxSize);
ssize_t inflateMemoryWithHint(const unsigned char* bytes, ssize_t length, unsigned char** out,
                              ssize_t outLengthHint);

// The key of "GEZp" containers, process-wide; safe to call from any thread.
void setGEZKey(const GEZKey& key);
GEZKey getGEZKey();
// Applies the key stream to the little-endian 32-bit words from offset 12 to the end
// ((length - 12) / 4 words). The step is its own inverse: it enciphers and deciphers.
void applyGEZKeyStream(unsigned char* bytes, size_t length, const GEZKey& key);

}  // namespace ge2d
