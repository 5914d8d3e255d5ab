// Fuzz target for the resource pack reader. The first byte picks what the rest is:
//   0: a whole pack file (header, declared size, zlib stream),
//   1: an inflated body, fed straight to the index reader,
//   2: a body that is compressed here, with a declared size taken from the next byte, so
//      the size checks and the index see well-formed streams too.
// Every entry the index keeps is copied out, so out-of-body reads show up under ASan.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/files/ResourcePack.h"

namespace {

bool bodyFromCompressed(const uint8_t* data, size_t size, ge2d::ByteBuffer* body) {
    if (size < 1) return false;
    const int slack = static_cast<int8_t>(data[0]);  // declared size off by -128..127
    std::vector<unsigned char> file(8 + compressBound(size - 1));
    uLongf zipped = file.size() - 8;
    if (compress2(file.data() + 8, &zipped, data + 1, size - 1, 1) != Z_OK) return false;
    const uint32_t declared = static_cast<uint32_t>(static_cast<int64_t>(size - 1) + slack);
    for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<unsigned char>(declared >> (8 * i));
    std::string fault;
    return ge2d::pack::inflateBody(file.data(), static_cast<int64_t>(8 + zipped), body, &fault);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ge2d::ByteBuffer body;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    bool ok = false;
    std::string fault;
    switch (data[0] % 3) {
        case 0:
            ok = ge2d::pack::inflateBody(rest, static_cast<int64_t>(restSize), &body, &fault);
            break;
        case 1:
            body.copy(rest, static_cast<int64_t>(restSize));
            ok = true;
            break;
        default:
            ok = bodyFromCompressed(rest, restSize, &body);
            break;
    }
    if (!ok) return 0;
    ge2d::PackIndex index;
    ge2d::pack::parseIndex(body, &index, "fuzz");
    unsigned sum = 0;
    for (const auto& [key, entry] : index) {
        ge2d::ByteBuffer copy = ge2d::pack::readEntry(body, entry, key & 1);
        for (int64_t i = 0; i < copy.getSize(); ++i) sum += copy.getBytes()[i];
    }
    return static_cast<int>(sum & 0);
}
