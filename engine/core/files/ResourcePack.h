#pragma once
// The resource pack: one file that carries many resource files.
//
//   file:  [0..3] unread  [4..7] int32 LE inflated body size  [8..] zlib stream
//   body:  [0..3] int32 N = 12 * (entries - 1)   then per entry k at 4 + 12k:
//          uint32 key, int32 offset (from body start), int32 count   then the stored bytes
//
// No reader judges bytes 0 to 3: a pack of another writer holds anything there and loads all
// the same (our builder writes files::kPackMagic). A pack is judged by what is read of it: the
// declared size, the stream and the index. A stream that inflates to fewer bytes than declared
// keeps the declared size, its tail zeros that hold no file, and is logged once.
//
// The key is the CRC-32 of the file's base name (bytes after the last "/", case kept).
// A file whose base name ends in ".png" is stored without its 8-byte PNG signature, which
// the reader puts back. The first entry of a key wins. FileUtils holds the loaded pack;
// the functions here are the parts that need no FileUtils (the builder and the fuzzer use
// them too). One opener reads a pack file for the engine's loader and the game's launch check
// alike (readPackFile), its header judged before its body is read, and one verdict on its bytes
// serves both (openPackBytes).

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/util/ByteBuffer.h"

namespace ge2d {

struct PackEntry {
    int32_t offset = 0;
    int32_t count = 0;
};

using PackIndex = std::unordered_map<uint32_t, PackEntry>;

// Standard CRC-32 (the same value as zlib's crc32); an empty input gives 0.
uint32_t computeCrc32(const void* bytes, int32_t length);
inline uint32_t computeCrc32(const std::string& s) {
    return computeCrc32(s.data(), static_cast<int32_t>(s.size()));
}

// How an inflate into a block of a given size ended.
enum class InflateEnd {
    Whole,         // the stream filled the block exactly
    Short,         // it ended before the block was full: the rest of the block is zeros
    PastExpected,  // it makes more bytes than the block holds
    Empty,         // it makes no bytes at all
    Corrupt,       // it is cut short or corrupt
    NoMemory,      // no block (or no decompressor) could be allocated
};

// Inflates a zlib stream into a new malloc'd block of expectedSize bytes. Null when the stream
// is corrupt, cut short, empty or inflates to more than that, or the block cannot be allocated;
// a stream that makes fewer bytes leaves the rest of the block zeros. *producedSize gets the
// number of bytes really inflated, *end (when given) how the inflate ended.
unsigned char* uncompressToBuffer(const unsigned char* source, int64_t sourceLength, int64_t expectedSize,
                                  int64_t* producedSize, InflateEnd* end = nullptr);

namespace pack {

// The bytes after the last "/" of a path (the whole path when it holds none).
std::string baseName(const std::string& path);
// Whether a base name gets its PNG signature back on reading (".png", lower case only).
bool storesPngWithoutSignature(const std::string& baseName);

constexpr unsigned char kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int kHeaderSize = 8;
constexpr int kEntrySize = 12;

// What is wrong with a pack file's first bytes (`head`, as many of its kHeaderSize as it has)
// for a file of `fileSize` bytes, in words that follow its name: "is empty (0 bytes)", "is cut
// short (5 bytes)", "is damaged (impossible size N)" (a body below 4 bytes, above
// files::kPackMaxBodyBytes, or more than deflate can make of the rest of the file); "" when they
// may begin a pack.
std::string headerFault(const unsigned char* head, size_t size, uint64_t fileSize);

// Reads a pack file whole into *file, the one way every reader opens one: without waiting, a
// regular file only, refused by its size when longer than files::kMostPackFileBytes, and by its
// header (headerFault) before the rest is read, so another program's file costs its first
// bytes; the rest is read no further than the bound whatever the size says, into the block it
// is inflated from. False with *fault in words that follow the file's name ("is missing", "is
// a folder, not a file", "is not a regular file", "cannot be read (...)", "is longer than the
// N bytes it may be: not read", or headerFault's); *missing (when given) tells no file at all.
bool readPackFile(const std::string& path, ByteBuffer* file, std::string* fault, bool* missing = nullptr);

// Inflates a whole pack file into its body, of the size its header declares; *produced (when
// given) gets the bytes the stream really made, fewer than the body's size when it ends short.
// False with *fault when the header is short or its declared size out of bounds (headerFault's
// words), or the stream is not a body of that size: "is damaged (...)" with "cut short or
// corrupt", "no bytes in its stream", "inflates past its declared size of N bytes", or, for a
// declared size too small to hold the index's count and one entry, "declares N bytes, too few
// for its index".
bool inflateBody(const unsigned char* file, int64_t fileSize, ByteBuffer* body, std::string* fault,
                 int64_t* produced = nullptr);

// The one verdict on a pack file's bytes, for the engine's loader and the launch check alike:
// its header, its stream and its index. True with the body and its index (none when its N is
// negative); a stream that ends short of the declared size is served with zeros after its end,
// and entries outside the body are skipped: one log line naming `source` says each.
// False with *fault in words that follow the file's name (inflateBody's, or "is damaged (N files
// listed, more than ...)").
bool openPackBytes(const unsigned char* file, int64_t fileSize, const char* source, ByteBuffer* body,
                   PackIndex* index, std::string* fault);

// What is wrong with the index of an inflated body, in words for "is damaged (...)": no room
// for one, more files listed than files::kPackMaxEntries; "" when it may be read.
std::string indexFault(const ByteBuffer& body);

// Reads the index of an inflated body: none (one log line) when indexFault finds one. Entries
// outside the body, or whose stored bytes leave it, are skipped; one line counts them. Returns
// the number of entries kept.
size_t parseIndex(const ByteBuffer& body, PackIndex* index, const char* source);

// Copies one entry out of the body (with the PNG signature put back when asked); empty
// when the entry does not fit the body.
ByteBuffer readEntry(const ByteBuffer& body, const PackEntry& entry, bool withPngSignature);

}  // namespace pack
}  // namespace ge2d
