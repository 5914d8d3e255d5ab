// The resource pack: format helpers (CRC key, the one opener, inflate, index, entry copy) and
// the FileUtils operations that load, mount and read it.

#include "core/files/ResourcePack.h"

#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/files/FileUtils.h"
#include "core/files/FilesConfig.h"

namespace ge2d {

namespace {

// Built byte by byte, so it works at any alignment and on any host byte order: 0C 00 00 00 gives
// 12. The widening comes before the shift because a byte of 0x80 or more shifted left by 24 would
// not fit a signed int.
uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The same four bytes taken as signed: F4 FF FF FF is -12, the count word of a pack with no files.
// Callers must therefore expect negative sizes, offsets and counts.
int32_t readI32(const unsigned char* p) {
    return static_cast<int32_t>(readU32(p));
}

// The sum is made in 64 bits, since an offset of 2147483647 plus a count of 1 would overflow an
// int32. An entry of no bytes may sit exactly at the body's end.
bool entryFits(const PackEntry& e, int64_t bodySize) {
    return e.offset >= 0 && e.count >= 0 && static_cast<int64_t>(e.offset) + e.count <= bodySize;
}

}  // namespace

uint32_t computeCrc32(const void* bytes, int32_t length) {
    // Also keeps a negative length from turning into a huge unsigned one in the cast below.
    if (!bytes || length <= 0) return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(crc32(crc, static_cast<const Bytef*>(bytes), static_cast<uInt>(length)));
}

namespace {

// A stream that ended properly can still have made too little, so success is split by the byte
// count: with 100 expected, 0 is Empty, 60 is Short and 100 is Whole.
InflateEnd inflateEndOf(libdeflate_result rc, size_t made, size_t expected) {
    switch (rc) {
        case LIBDEFLATE_SUCCESS:
            return made == 0 ? InflateEnd::Empty : made < expected ? InflateEnd::Short : InflateEnd::Whole;
        case LIBDEFLATE_INSUFFICIENT_SPACE:
            return InflateEnd::PastExpected;
        default:
            return InflateEnd::Corrupt;
    }
}

}  // namespace

unsigned char* uncompressToBuffer(const unsigned char* source, int64_t sourceLength, int64_t expectedSize,
                                  int64_t* producedSize, InflateEnd* end) {
    InflateEnd ignored;
    // A caller that passes no end gets a local one, so the writes below need no null check.
    if (!end) end = &ignored;
    if (producedSize) *producedSize = 0;
    *end = InflateEnd::Corrupt;
    // Refused before any allocation, with the end already set to Corrupt; a zero size must not
    // reach malloc, which may answer it with null or with a block.
    if (!source || sourceLength <= 0 || expectedSize <= 0) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(expectedSize)));
    *end = InflateEnd::NoMemory;
    if (!block) return nullptr;
    // libdeflate inflates a whole buffer in one call at two to three times zlib's speed: the
    // pack's body is inflated so at every start.
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    // The end still says NoMemory here, which is the right verdict for a missing decompressor as
    // well.
    if (!decompressor) {
        std::free(block);
        return nullptr;
    }
    size_t consumed = 0, destLen = 0;
    // Passing destLen is what lets a stream shorter than the block count as success; without it
    // libdeflate reports short output as an error and the Short case could never arise.
    const libdeflate_result rc =
        libdeflate_zlib_decompress_ex(decompressor, source, static_cast<size_t>(sourceLength), block,
                                      static_cast<size_t>(expectedSize), &consumed, &destLen);
    libdeflate_free_decompressor(decompressor);
    *end = inflateEndOf(rc, destLen, static_cast<size_t>(expectedSize));
    // Only these two ends give the block to the caller, who then owns it; every other end frees it
    // here and returns null.
    if (*end != InflateEnd::Whole && *end != InflateEnd::Short) {
        std::free(block);
        return nullptr;
    }
    // The body keeps the size it declared; the tail never written holds zeros, not stale bytes.
    if (destLen < static_cast<size_t>(expectedSize))
        std::memset(block + destLen, 0, static_cast<size_t>(expectedSize) - destLen);
    if (producedSize) *producedSize = static_cast<int64_t>(destLen);
    return block;
}

namespace pack {

// A path that ends in "/" gives an empty name, which addFile refuses.
std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Builder and reader must both decide by this one test: if they differed, a signature would be
// stripped and never restored, or added twice. A name that is just ".png" counts too.
bool storesPngWithoutSignature(const std::string& baseName) {
    return baseName.size() >= 4 && baseName.compare(baseName.size() - 4, 4, ".png") == 0;
}

// The order matters: the length checks come first so that bytes 4 to 7 are read only when all
// eight header bytes are there, and a null head with size 0 is never touched.
std::string headerFault(const unsigned char* head, size_t size, uint64_t fileSize) {
    if (fileSize == 0 || size == 0) return "is empty (0 bytes)";
    if (size < static_cast<size_t>(kHeaderSize)) return "is cut short (" + std::to_string(size) + " bytes)";
    const int64_t declared = readI32(head + 4);
    // The file size is capped before it becomes signed, so a huge value cannot turn negative or
    // overflow the product below. A file of exactly 8 bytes has a stream of 0, which makes every
    // declared size impossible.
    const int64_t stream =
        static_cast<int64_t>(std::min<uint64_t>(fileSize, files::kMostPackFileBytes)) - kHeaderSize;
    if (declared < 4 || declared > files::kPackMaxBodyBytes ||
        declared > stream * files::kPackMaxInflateRatio)
        return "is damaged (impossible size " + std::to_string(declared) + ")";
    return std::string();
}

namespace {

// Why a pack file could not be opened, in words that follow its name.
std::string openFault(const files::FileRead& read, const std::string& path) {
    if (read.end == files::ReadEnd::Missing) return "is missing";
    struct stat st {};
    // The second look at the path only sharpens the wording for a folder; if it fails, the general
    // description below is used.
    if (read.end == files::ReadEnd::NotRegular && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return "is a folder, not a file";
    return files::describeRead(read, files::kMostPackFileBytes);
}

// The open pack file into *file: refused by its size, then by its header, then read whole.
bool readOpenPack(int fd, ByteBuffer* file, std::string* fault) {
    struct stat st {};
    // Asks the open descriptor rather than the path, so the size belongs to the very file that is
    // read next.
    if (::fstat(fd, &st) != 0) {
        *fault = files::describeRead({files::ReadEnd::Failed, errno}, 0);
        return false;
    }
    const auto size = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
    if (size > files::kMostPackFileBytes) {
        *fault = files::describeRead({files::ReadEnd::Longer, 0, true}, files::kMostPackFileBytes);
        return false;
    }
    unsigned char head[kHeaderSize];
    // A short read is not an error here: got may be below 8, and headerFault words that case.
    const ssize_t got = files::readAt(fd, head, sizeof head, 0);
    if (got < 0) {
        *fault = files::describeRead({files::ReadEnd::Failed, errno}, 0);
        return false;
    }
    *fault = headerFault(head, static_cast<size_t>(got), size);
    if (!fault->empty()) return false;
    const files::FileRead read = files::readWholeOpen(fd, files::kMostPackFileBytes, file);
    if (read.end == files::ReadEnd::Whole) return true;
    *fault = files::describeRead(read, files::kMostPackFileBytes);
    return false;
}

}  // namespace

// The buffer is emptied on entry and again on failure, so a caller never finds old or partial
// bytes in it. The descriptor is closed in one place, whichever way readOpenPack ends.
bool readPackFile(const std::string& path, ByteBuffer* file, std::string* fault, bool* missing) {
    file->clear();
    files::FileRead opened;
    const int fd = files::openForReading(path, &opened);
    // Set on every call, and true only when the open itself found nothing; a file that exists but
    // is refused leaves it false, which loadResourcePack uses to decide whether to log.
    if (missing) *missing = fd < 0 && opened.end == files::ReadEnd::Missing;
    if (fd < 0) {
        *fault = openFault(opened, path);
        return false;
    }
    const bool ok = readOpenPack(fd, file, fault);
    ::close(fd);
    if (!ok) file->clear();
    return ok;
}

namespace {

// Why a stream is not a body of the declared size, in words for "is damaged (...)".
std::string inflateFault(InflateEnd end, int64_t declared) {
    // The smallest body with one entry is 4 + 12 = 16 bytes, so a declared 10 that overflows is
    // reported as too small for its index, while a declared 500 is reported as inflating past its
    // size.
    switch (end) {
        case InflateEnd::PastExpected:
            // A body this small has no room for one entry: its size, more likely than its
            // stream, is what is wrong.
            if (declared < 4 + kEntrySize)
                return "declares " + std::to_string(declared) + " bytes, too few for its index";
            return "inflates past its declared size of " + std::to_string(declared) + " bytes";
        case InflateEnd::Empty:
            return "no bytes in its stream";
        case InflateEnd::NoMemory:
            return "no memory for its " + std::to_string(declared) + " bytes";
        default:
            return "cut short or corrupt";
    }
}

}  // namespace

// Judges the header again even after readPackFile has done so, because it takes bytes from any
// caller. That check is what guarantees the eight header bytes and a positive declared size to the
// lines below.
bool inflateBody(const unsigned char* file, int64_t fileSize, ByteBuffer* body, std::string* fault,
                 int64_t* produced) {
    body->clear();
    if (produced) *produced = 0;
    *fault = headerFault(file, file ? static_cast<size_t>(std::max<int64_t>(fileSize, 0)) : 0,
                         static_cast<uint64_t>(std::max<int64_t>(fileSize, 0)));
    if (!fault->empty()) return false;
    const int64_t declared = readI32(file + 4);
    int64_t made = 0;
    InflateEnd end = InflateEnd::Corrupt;
    unsigned char* block =
        uncompressToBuffer(file + kHeaderSize, fileSize - kHeaderSize, declared, &made, &end);
    if (!block) {
        *fault = "is damaged (" + inflateFault(end, declared) + ")";
        return false;
    }
    // The body takes the declared size, not the number of bytes made, so entries are later checked
    // against the declared size and may fall in the zero tail.
    body->fastSet(block, declared);
    if (produced) *produced = made;
    return true;
}

std::string indexFault(const ByteBuffer& body) {
    if (!body.getBytes() || body.getSize() < 4) return "no room for an index";
    // The count word is widened before 4 is added, so the largest int32 does not overflow.
    const int64_t last = static_cast<int64_t>(readI32(body.getBytes())) + 4;
    // A word of 24 puts the last entry at 28 and lists 24 / 12 + 1 = 3 files. A word of -12 gives
    // a position of -8, hence no files and no fault.
    const int64_t listed = last >= 4 ? (last - 4) / kEntrySize + 1 : 0;
    if (listed <= files::kPackMaxEntries) return std::string();
    return std::to_string(listed) + " files listed, more than the " + std::to_string(files::kPackMaxEntries) +
           " a pack may hold";
}

// Clears the index first, so a damaged body leaves it empty and not with earlier entries.
size_t parseIndex(const ByteBuffer& body, PackIndex* index, const char* source) {
    index->clear();
    const std::string fault = indexFault(body);
    if (!fault.empty()) {
        logMessage("PACK: \"%s\" is damaged (%s)", source, fault.c_str());
        return 0;
    }
    const int64_t size = body.getSize();
    const unsigned char* bytes = body.getBytes();
    const int64_t last = static_cast<int64_t>(readI32(bytes)) + 4;  // position of the last entry
    int64_t bad = 0;
    // Sized by the smaller of the claimed index and the real body, so a large count word in a
    // small body cannot ask for a large table.
    if (last >= 4) index->reserve(static_cast<size_t>(std::min(last, size) / kEntrySize + 1));
    for (int64_t p = 4; p <= last; p += kEntrySize) {
        if (p + kEntrySize > size) {
            // With the last entry at 28 and a body of 20 bytes, the walk stops at 16 and counts
            // (28 - 16) / 12 + 1 = 2 bad entries without visiting each.
            bad += (last - p) / kEntrySize + 1;  // every entry from here on lies outside the body
            break;
        }
        PackEntry e{readI32(bytes + p + 4), readI32(bytes + p + 8)};
        if (!entryFits(e, size)) {
            ++bad;
            continue;
        }
        // emplace leaves an existing key alone, which is what makes the first entry win.
        index->emplace(readU32(bytes + p), e);  // the first entry of a key wins
    }
    if (bad > 0) {
        logMessage("PACK: \"%s\": skipped %lld entries that lie outside the body", source,
                   static_cast<long long>(bad));
    }
    return index->size();
}

// Checks the fit again, so it may be given an entry that did not come from parseIndex. The result
// is a copy with its own block, independent of the body.
ByteBuffer readEntry(const ByteBuffer& body, const PackEntry& entry, bool withPngSignature) {
    ByteBuffer out;
    if (!entryFits(entry, body.getSize())) return out;
    const size_t prefix = withPngSignature ? sizeof kPngSignature : 0;
    const size_t total = prefix + static_cast<size_t>(entry.count);
    // An empty stored file gives an empty buffer, but an empty stored .png still gives its 8
    // signature bytes. Misfit and failed allocation also come back empty, so callers cannot tell
    // these cases apart.
    if (total == 0) return out;
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    if (!block) return out;
    if (prefix) std::memcpy(block, kPngSignature, prefix);
    if (entry.count > 0)
        std::memcpy(block + prefix, body.getBytes() + entry.offset, static_cast<size_t>(entry.count));
    out.fastSet(block, static_cast<int64_t>(total));
    return out;
}

bool openPackBytes(const unsigned char* file, int64_t fileSize, const char* source, ByteBuffer* body,
                   PackIndex* index, std::string* fault) {
    index->clear();
    int64_t made = 0;
    if (!inflateBody(file, fileSize, body, fault, &made)) return false;
    // Asked here as well as in parseIndex, which only logs and returns 0: here the fault must
    // reach the caller and the body must be dropped.
    const std::string listed = indexFault(*body);
    if (!listed.empty()) {
        body->clear();
        *fault = "is damaged (" + listed + ")";
        return false;
    }
    if (made < body->getSize()) {
        logMessage(
            "PACK: \"%s\" inflates to %lld bytes, short of the %lld it declares: the rest is read as zeros",
            source, static_cast<long long>(made), static_cast<long long>(body->getSize()));
    }
    // The number of entries kept is not looked at, so a pack whose entries were all skipped still
    // opens, with an empty index.
    parseIndex(*body, index, source);
    return true;
}

}  // namespace pack

void FileUtils::loadResourcePack() {
    // Either member marks a pack as held: one that lists no files leaves the index empty, so the
    // body is checked too.
    if (!_packIndex.empty() || !_packBody.isNull()) return;
    const std::string source = fullPathForFilename(files::kResourcePackPath);
    const std::string path = getSuitableFOpen(source);
    // Opened as the launch check opens it, and read into the block it is inflated from.
    ByteBuffer file;
    std::string fault;
    bool missing = false;
    if (!pack::readPackFile(path, &file, &fault, &missing)) {
        // No pack at all is a loose-file install; one that is there but unusable is a fault.
        if (!missing) logMessage("PACK: \"%s\" %s", path.c_str(), fault.c_str());
        return;
    }
    ByteBuffer body;
    PackIndex index;
    if (!pack::openPackBytes(file.getBytes(), file.getSize(), source.c_str(), &body, &index, &fault)) {
        logMessage("PACK: \"%s\" %s", path.c_str(), fault.c_str());
        return;
    }
    // Both members are set together and only after the whole pack was accepted, so a failed load
    // leaves them untouched and a later call tries again.
    _packBody = std::move(body);
    _packIndex = std::move(index);
}

void FileUtils::mountResources() {
    // The folder is normalised before the comparison, so that a second call finds the path already
    // listed and does not add it twice.
    const std::string folder = normalisedDirectory(files::kResourceFolder, true);
    const std::vector<std::string> paths = getSearchPaths();
    if (std::find(paths.begin(), paths.end(), folder) == paths.end()) addSearchPath(files::kResourceFolder);
    loadResourcePack();
}

// Takes a body and index already opened elsewhere, as openPackBytes yields them, and spares a
// second inflate. When a pack is already held, the arguments are simply dropped.
void FileUtils::adoptResourcePack(ByteBuffer body, PackIndex index) {
    if (!_packIndex.empty() || !_packBody.isNull()) return;
    _packBody = std::move(body);
    _packIndex = std::move(index);
}

// Folders play no part in the lookup: "a/x.png" and "b/x.png" reach the same entry. A name not in
// the pack gives an empty buffer, as an empty file does.
ByteBuffer FileUtils::readPackedFile(const std::string& path) const {
    const std::string base = pack::baseName(path);
    auto it = _packIndex.find(computeCrc32(base));
    if (it == _packIndex.end()) return ByteBuffer();
    return pack::readEntry(_packBody, it->second, pack::storesPngWithoutSignature(base));
}

// Tells absent (-1) from empty (0) without copying anything. The signature is added so the result
// matches what readPackedFile returns: 100 stored bytes of a .png count as 108.
int64_t FileUtils::packedFileSize(const std::string& path) const {
    const std::string base = pack::baseName(path);
    auto it = _packIndex.find(computeCrc32(base));
    if (it == _packIndex.end()) return -1;
    return it->second.count +
           (pack::storesPngWithoutSignature(base) ? int64_t{sizeof pack::kPngSignature} : 0);
}

bool FileUtils::isPackedFile(const std::string& path) const {
    return hasPackKey(computeCrc32(pack::baseName(path)));
}

}  // namespace ge2d
