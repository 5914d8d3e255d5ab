/*
 * Collects files in memory under the CRC-32 of their base names and encodes them as one pack that
 * the functions of ResourcePack.h can read. addFolder gathers and reads paths and passes each file
 * to addFile, which applies the naming rules and strips PNG signatures. Refusals add up in a
 * shared counter, and encode gives nothing once it is above zero. encode first plans offsets,
 * sharing equal contents, then fills the index and the data in the same order and deflates the
 * whole as one stream. writeTo puts that result on disk, so files must be added before it is
 * called.
 */
#include "core/files/ResourcePackBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/ResourcePack.h"
#include "core/util/Utils.h"

namespace ge2d {

namespace {

namespace fs = std::filesystem;

// Must be in lower case, because endsWithNoCase lowers only the name it tests, not the suffix.
constexpr const char* kSoundSuffixes[] = {".mp3", ".ogg", ".wav"};
constexpr const char* kReservedNames[] = {"kolva.data", "kolva4.data"};

bool endsWithNoCase(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        // The cast matters: tolower is undefined for a negative char, which a non-ASCII byte can
        // be.
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    }
    return true;
}

// Low byte first whatever the host's order, to match readU32: 12 is appended as 0C 00 00 00.
void putU32(std::vector<unsigned char>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Overwrites in place, so the four bytes from `at` must already exist.
void setU32(std::vector<unsigned char>* out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A stretch of the body and the level it is deflated at.
struct Region {
    // Regions must follow each other without gaps and cover the body, since deflateRegions feeds
    // only what they name.
    size_t begin, size;
    int level;
};

// 0 (stored as it is) for bytes deflate cannot shrink by a twentieth, such as the images'
// own compressed data: the reader inflates the body at every start, and a stored block is
// copied where a coded one is decoded byte by byte.
int deflateLevelFor(const std::vector<unsigned char>& bytes) {
    // Small files skip the trial compression and take the highest level.
    if (bytes.size() < 1024) return 9;
    // With room for the worst case, the trial cannot fail for lack of space.
    uLongf zipped = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<unsigned char> scratch(zipped);
    if (compress2(scratch.data(), &zipped, bytes.data(), static_cast<uLong>(bytes.size()), 9) != Z_OK)
        return 9;
    // In whole numbers: 2000 bytes that shrink to 1900 give 38000 against 38000 and are coded,
    // while 1901 gives 38020 and they are stored.
    return zipped * 20 > bytes.size() * 19 ? 0 : 9;
}

// The body as one zlib stream, each region at its own level, appended to `out`.
bool deflateRegions(const std::vector<unsigned char>& body, const std::vector<Region>& regions,
                    std::vector<unsigned char>* out) {
    z_stream zs{};
    if (deflateInit(&zs, 9) != Z_OK) return false;
    // The header bytes already in `out` stay in front of the stream and are kept on failure as
    // well.
    const size_t start = out->size();
    // Room for the worst case of every region, and the blocks each change of level closes.
    out->resize(start + deflateBound(&zs, static_cast<uLong>(body.size())) + 64 * regions.size() + 64);
    // Taken only after the resize, which may move the vector's memory; the vector must not grow
    // again until the stream is finished.
    zs.next_out = out->data() + start;
    zs.avail_out = static_cast<uInt>(out->size() - start);
    int level = 9;
    bool ok = true;
    for (const Region& r : regions) {
        if (r.level != level) {
            // The level changes before the next region is handed over, because deflateParams may
            // flush data still pending, and that belongs to the old level.
            ok = deflateParams(&zs, r.level, Z_DEFAULT_STRATEGY) == Z_OK;
            level = r.level;
        }
        zs.next_in = const_cast<Bytef*>(body.data() + r.begin);
        zs.avail_in = static_cast<uInt>(r.size);
        while (ok && zs.avail_in > 0) ok = deflate(&zs, Z_NO_FLUSH) == Z_OK && zs.avail_out > 0;
        if (!ok) break;
    }
    // One call must finish the stream, since the output was sized for it; anything but the
    // stream's end counts as failure.
    ok = ok && deflate(&zs, Z_FINISH) == Z_STREAM_END;
    // Cuts the spare room off after success, or takes `out` back to what it held before.
    out->resize(ok ? start + zs.total_out : start);
    deflateEnd(&zs);
    return ok;
}

}  // namespace

bool ResourcePackBuilder::isKeptOut(const std::string& baseName) {
    for (const char* s : kSoundSuffixes) {
        if (endsWithNoCase(baseName, s)) return true;
    }
    return false;
}

// Unlike the sound suffixes, these names are compared with their case kept.
bool ResourcePackBuilder::isReservedName(const std::string& baseName) {
    for (const char* r : kReservedNames) {
        if (baseName == r) return true;
    }
    return false;
}

// Returns false each time so that addFile can log and leave in one statement.
bool ResourcePackBuilder::refuse(const std::string& path, const std::string& why) {
    refused("refused " + quotedEscaped(path) + " (" + why + ")");
    return false;
}

void ResourcePackBuilder::refused(const std::string& words) {
    logMessage("PACK: %s", words.c_str());
    // Later refusals are logged and counted but do not replace the first words. Nothing here
    // lowers the count, so one refusal blocks encode for the rest of the builder's life.
    if (_refusals++ == 0) _firstRefusal = words;
}

bool ResourcePackBuilder::addFile(const std::string& path, std::vector<unsigned char> bytes) {
    const std::string base = pack::baseName(path);
    if (base.empty()) return refuse(path, "no file name");
    if (isReservedName(base)) return refuse(path, "the name of a save file");
    if (isKeptOut(base)) return refuse(path, "sounds are opened by path and stay out of the pack");
    if (pack::storesPngWithoutSignature(base)) {
        if (bytes.size() < sizeof pack::kPngSignature ||
            std::memcmp(bytes.data(), pack::kPngSignature, sizeof pack::kPngSignature) != 0) {
            return refuse(path, "a .png without the PNG signature");
        }
        // Stripped before storing, so encode compares and shares the contents without signatures.
        bytes.erase(bytes.begin(), bytes.begin() + sizeof pack::kPngSignature);
    }
    const uint32_t key = computeCrc32(base);
    auto it = _files.find(key);
    // A taken key is refused even when the bytes are equal; the stored base name tells a repeated
    // name from a true CRC clash.
    if (it != _files.end()) {
        return refuse(path, it->second.baseName == base ? "same base name as \"" + it->second.source + "\""
                                                        : "same CRC-32 as \"" + it->second.source + "\"");
    }
    _files.emplace(key, File{base, path, std::move(bytes)});
    return true;
}

bool ResourcePackBuilder::addFolder(const std::string& folder, const std::string& exclude) {
    std::error_code ec;
    std::vector<fs::path> paths;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The entry itself, never what a link leads to: only a folder is walked (the walk never
        // follows a link to one), and anything else is read as a file, the reader judging what
        // it leads to.
        std::error_code looked;
        const bool isFolder = it->symlink_status(looked).type() == fs::file_type::directory;
        if (name.empty() || name[0] == '.') {
            // Keeps the walk out of a hidden folder; skipping the entry alone would still descend
            // into it.
            if (isFolder) it.disable_recursion_pending();
            continue;
        }
        if (!isFolder && !isKeptOut(name)) paths.push_back(it->path());
    }
    // An error while walking ends the loop early, so the partial list is dropped and no file of
    // this folder is added.
    if (ec) {
        refused("cannot walk " + quotedEscaped(folder) + " (" + ec.message() + ")");
        return false;
    }
    // Directory order is unspecified, and the order decides which of two files with one base name
    // is kept and which is refused.
    std::sort(paths.begin(), paths.end());
    // The weak form also resolves a path that does not exist yet, such as a pack about to be
    // written for the first time.
    const fs::path skip = exclude.empty() ? fs::path() : fs::weakly_canonical(exclude, ec);
    bool ok = true;
    for (const auto& p : paths) {
        if (!skip.empty() && fs::weakly_canonical(p, ec) == skip) continue;
        std::vector<unsigned char> bytes;
        const files::FileRead read = files::readWholeBounded(p.string(), files::kMostLooseFileBytes, &bytes);
        if (read.end != files::ReadEnd::Whole) {
            refused(quotedEscaped(p.string()) + " " + files::describeRead(read, files::kMostLooseFileBytes));
            // Goes on with the remaining files, so one run logs every fault.
            ok = false;
            continue;
        }
        // addFile stands on the left so that it still runs after an earlier failure.
        ok = addFile(p.string(), std::move(bytes)) && ok;
    }
    return ok;
}

std::vector<unsigned char> ResourcePackBuilder::encode() const {
    if (_refusals > 0) return {};
    // The data starts right behind the index: for 3 files at 4 + 3 * 12 = 40.
    const int64_t indexEnd = 4 + static_cast<int64_t>(_files.size()) * pack::kEntrySize;
    // Files with the same bytes (one face under two names, say) share one copy: the body
    // stays in memory for the whole run, and the reader only asks that an entry fits.
    std::vector<int64_t> offsets;
    std::vector<const std::vector<unsigned char>*> stored;
    int64_t bodySize = indexEnd;
    for (const auto& [key, f] : _files) {
        int64_t at = -1;
        for (size_t i = 0; i < stored.size() && at < 0; ++i)
            if (*stored[i] == f.stored) at = offsets[i];
        // Either the offset of an equal earlier content or the next free position; bodySize grows
        // only for new content.
        offsets.push_back(at >= 0 ? at : bodySize);
        if (at >= 0) continue;
        stored.push_back(&f.stored);
        bodySize += static_cast<int64_t>(f.stored.size());
    }
    if (static_cast<int64_t>(_files.size()) > files::kPackMaxEntries) {
        logMessage("PACK: %zu files, above the pack limit", _files.size());
        return {};
    }
    if (bodySize > files::kPackMaxBodyBytes) {
        logMessage("PACK: the files come to %lld bytes, above the pack limit",
                   static_cast<long long>(bodySize));
        return {};
    }
    std::vector<unsigned char> body;
    body.reserve(static_cast<size_t>(bodySize));
    std::vector<Region> regions{{0, static_cast<size_t>(indexEnd), 9}};
    // 3 files give 24. No files give -12, which the reader takes as an index without entries.
    putU32(&body, static_cast<uint32_t>(12 * (static_cast<int64_t>(_files.size()) - 1)));
    body.resize(static_cast<size_t>(indexEnd));
    size_t slot = 4, index = 0;
    // Walks the map in the same order as the planning loop above, which is what lines `offsets` up
    // with the files.
    for (const auto& [key, f] : _files) {
        const int64_t at = offsets[index++];
        setU32(&body, slot, key);
        setU32(&body, slot + 4, static_cast<uint32_t>(at));
        setU32(&body, slot + 8, static_cast<uint32_t>(f.stored.size()));
        // New content was planned at exactly the body's present end; shared content lies earlier
        // and is not appended again.
        if (at == static_cast<int64_t>(body.size())) {
            regions.push_back({body.size(), f.stored.size(), deflateLevelFor(f.stored)});
            body.insert(body.end(), f.stored.begin(), f.stored.end());
        }
        slot += pack::kEntrySize;
    }
    std::vector<unsigned char> out(pack::kHeaderSize);
    std::memcpy(out.data(), files::kPackMagic, 4);
    // The size before compression, which inflateBody uses for its block, so it must equal the
    // length of what is deflated next.
    setU32(&out, 4, static_cast<uint32_t>(body.size()));
    if (!deflateRegions(body, regions, &out)) {
        logMessage("PACK: cannot compress the pack body");
        return {};
    }
    return out;
}

bool ResourcePackBuilder::writeTo(const std::string& packPath) const {
    std::vector<unsigned char> bytes = encode();
    // An empty result means a refusal, a limit or a failed compression, so nothing is written. A
    // builder without files still encodes to a header and a small stream.
    if (bytes.empty()) return false;
    return files::writeFileAtomically(packPath, bytes.data(), bytes.size(), "PACK");
}

}  // namespace ge2d
