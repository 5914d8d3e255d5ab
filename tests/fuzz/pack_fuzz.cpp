// Fuzz target for the resource pack reader. The first byte picks what the rest is:
//   0: a whole pack file, written to a file and opened as every reader opens one: read by
//      readPackFile (its size and header judged before the rest is read), then judged by
//      openPackBytes, whose verdict on the same bytes must agree where the read refused them,
//   1: an inflated body, fed straight to the index reader,
//   2: a body that is compressed here, with a declared size taken from the next byte, then
//      judged by openPackBytes, so the size checks and the index see well-formed streams too.
// A refusal always says why; an opened pack has the body its header declares and lists no more
// files than a pack may hold. Every entry the index keeps is copied out, so out-of-body reads
// show up under ASan.

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/files/FilesConfig.h"
#include "core/files/ResourcePack.h"

namespace {

int64_t declaredSize(const unsigned char* file) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(file[4 + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// The pack's verdict on `file`, checked against what it promises.
bool openChecked(const unsigned char* file, size_t size, ge2d::ByteBuffer* body, ge2d::PackIndex* index) {
    std::string fault;
    if (!ge2d::pack::openPackBytes(file, static_cast<int64_t>(size), "fuzz", body, index, &fault)) {
        if (fault.empty()) fuzz::broken("a pack refused without a word");
        if (!body->isNull() || !index->empty()) fuzz::broken("a refused pack left a body or an index");
        return false;
    }
    if (body->getSize() != declaredSize(file)) fuzz::broken("an opened body is not its declared size");
    if (static_cast<int64_t>(index->size()) > ge2d::files::kPackMaxEntries)
        fuzz::broken("an opened pack lists more files than a pack may hold");
    return true;
}

// Mode 0: the bytes as a pack file on the disk, through the one opener.
bool openFile(const uint8_t* data, size_t size, ge2d::ByteBuffer* body, ge2d::PackIndex* index) {
    static const std::string path = fuzz::scratchFolder() + "game.data";
    fuzz::writeFile(path, data, size);
    ge2d::ByteBuffer file;
    std::string fault;
    if (!ge2d::pack::readPackFile(path, &file, &fault)) {
        if (fault.empty()) fuzz::broken("a pack file refused unread without a word");
        // Refused by its header: the verdict on its bytes says the same.
        std::string said;
        if (ge2d::pack::openPackBytes(data, static_cast<int64_t>(size), "fuzz", body, index, &said) ||
            said != fault)
            fuzz::broken("the opener and the verdict on the same bytes disagree");
        return false;
    }
    if (file.getSize() != static_cast<int64_t>(size) ||
        (size > 0 && std::memcmp(file.getBytes(), data, size) != 0))
        fuzz::broken("the pack file read is not the bytes written");
    return openChecked(file.getBytes(), size, body, index);
}

// Mode 2: the bytes compressed into a pack file, its declared size off by -128..127.
bool openCompressed(const uint8_t* data, size_t size, ge2d::ByteBuffer* body, ge2d::PackIndex* index) {
    if (size < 1) return false;
    const int slack = static_cast<int8_t>(data[0]);
    std::vector<unsigned char> file(8 + compressBound(size - 1));
    uLongf zipped = file.size() - 8;
    if (compress2(file.data() + 8, &zipped, data + 1, size - 1, 1) != Z_OK) return false;
    const uint32_t declared = static_cast<uint32_t>(static_cast<int64_t>(size - 1) + slack);
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<unsigned char>(declared >> (8 * i));
    return openChecked(file.data(), static_cast<size_t>(8 + zipped), body, index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ge2d::ByteBuffer body;
    ge2d::PackIndex index;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    bool ok = false;
    switch (data[0] % 3) {
        case 0:
            ok = openFile(rest, restSize, &body, &index);
            break;
        case 1:
            body.copy(rest, static_cast<int64_t>(restSize));
            ge2d::pack::parseIndex(body, &index, "fuzz");
            ok = true;
            break;
        default:
            ok = openCompressed(rest, restSize, &body, &index);
            break;
    }
    if (!ok) return 0;
    unsigned sum = 0;
    for (const auto& [key, entry] : index) {
        ge2d::ByteBuffer copy = ge2d::pack::readEntry(body, entry, key & 1);
        for (int64_t i = 0; i < copy.getSize(); ++i) sum += copy.getBytes()[i];
    }
    return static_cast<int>(sum & 0);
}
