// The compressed wrappers of image files: gzip streams and the GEZ container, plain and
// enciphered.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "ImageTestSupport.h"
#include "renderer/image/ImageContainers.h"
#include "renderer/image/ImageDefaults.h"

namespace ge2d::test {
namespace {

// windowBits 15 makes a zlib stream, 31 a gzip member.
Bytes deflateBytes(const Bytes& input, int windowBits) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // A single deflate call with Z_FINISH returns Z_STREAM_END only when the whole result fits, so
    // the buffer starts at zlib's worst case and is cut to total_out afterwards.
    Bytes out(deflateBound(&s, input.size()) + 32);
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Byte i is i * 7 plus i / 251, cut to eight bits. The second term keeps the pattern from
// repeating every 256 bytes: byte 0 is 0, but byte 256 is 1792 + 1, cut to 1. A block copied to
// the wrong place therefore shows.
Bytes payloadOf(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);
    return b;
}

// The defaults describe a valid plain container, so a test sets just the field it wants to be
// wrong.
struct GEZFields {
    char kind = '!';
    uint32_t compressionType = 0;
    uint32_t version = 2;
    int64_t lengthDelta = 0;  // added to the true uncompressed length in the header
    size_t cutPayload = 0;    // bytes dropped from the end of the zlib stream
};

Bytes makeGEZ(const Bytes& payload, const GEZFields& f) {
    Bytes stream = deflateBytes(payload, 15);
    stream.resize(stream.size() - f.cutPayload);
    // Header layout: the mark in bytes 0 to 3, compression type at 4 and version at 6 (16 bits
    // each), zeros at 8 to 11, the 32-bit length at 12. The zlib stream follows at byte 16.
    Bytes b(16, 0);
    b[0] = 'G';
    b[1] = 'E';
    b[2] = 'Z';
    b[3] = static_cast<unsigned char>(f.kind);
    putBE16(b, 4, f.compressionType);
    putBE16(b, 6, f.version);
    // The sum is made in signed 64 bits so that a negative delta works: 3000 with -100 is stored
    // as 2900.
    putBE32(b, 12, static_cast<uint32_t>(static_cast<int64_t>(payload.size()) + f.lengthDelta));
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

// Runs inflateGEZBuffer and hands back the output, freeing it; -1 keeps out null.
int inflateGEZ(const Bytes& container, Bytes* out) {
    // Starting from a non-null value proves that a failing call sets the pointer to null itself.
    // This address must never be read or freed.
    unsigned char* buffer = reinterpret_cast<unsigned char*>(0x1);
    int n = inflateGEZBuffer(container.data(), static_cast<ssize_t>(container.size()), &buffer);
    if (n < 0) {
        EXPECT_EQ(buffer, nullptr);
        return n;
    }
    if (out) out->assign(buffer, buffer + n);
    std::free(buffer);
    return n;
}

TEST(ImageContainers, RecognisesContainersOnlyByTheirOwnMarks) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool gez;
        bool gzip;
    };
    Bytes gez16 = {'G', 'E', 'Z', '!', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes gez15(gez16.begin(), gez16.end() - 1);
    Bytes gezp = gez16;
    gezp[3] = 'p';
    Bytes gezOther = gez16;
    gezOther[3] = 'x';
    // The 15-byte row is one short of the header, so the mark alone is not enough. A zlib stream
    // begins with 0x78 here, which matches neither mark.
    const Case cases[] = {
        {"GEZ! with 16 bytes", gez16, true, false},
        {"GEZ! with 15 bytes", gez15, false, false},
        {"GEZp", gezp, true, false},
        {"GEZ with another fourth byte", gezOther, false, false},
        {"gzip magic", {0x1F, 0x8B}, false, true},
        {"one gzip byte", {0x1F}, false, false},
        {"raw zlib stream", deflateBytes(payloadOf(64), 15), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isGEZBuffer(c.bytes.data(), static_cast<ssize_t>(c.bytes.size())), c.gez);
        EXPECT_EQ(isGZipBuffer(c.bytes.data(), static_cast<ssize_t>(c.bytes.size())), c.gzip);
    }
}

TEST(ImageContainers, PlainGEZUnwrapsToTheHeadersLength) {
    Bytes payload = payloadOf(5000);
    for (uint32_t version : {0u, 1u, 2u}) {
        GEZFields f;
        f.version = version;
        Bytes out;
        EXPECT_EQ(inflateGEZ(makeGEZ(payload, f), &out), 5000) << "version " << version;
        EXPECT_EQ(out, payload);
    }
}

TEST(ImageContainers, BadGEZHeadersAndStreamsFail) {
    struct Case {
        const char* name;
        GEZFields fields;
    };
    Case cases[6];
    cases[0] = {"version 3", {}};
    cases[0].fields.version = 3;
    cases[1] = {"compression type 1", {}};
    cases[1].fields.compressionType = 1;
    // zlib writes fewer bytes than the header promises: never a half-filled buffer.
    cases[2] = {"header length larger than the stream", {}};
    cases[2].fields.lengthDelta = 100;
    cases[3] = {"header length smaller than the stream", {}};
    // 2900 bytes are declared for a stream that yields 3000, so the output cannot fit.
    cases[3].fields.lengthDelta = -100;
    cases[4] = {"stream cut short", {}};
    // The last four bytes of a zlib stream are its checksum; dropping ten also removes six bytes
    // of compressed data, so the stream never reaches its end.
    cases[4].fields.cutPayload = 10;
    cases[5] = {"length beyond the unwrap limit", {}};
    cases[5].fields.lengthDelta = image_defaults::kMaxUnwrappedSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inflateGEZ(makeGEZ(payloadOf(3000), c.fields), nullptr), -1);
    }
}

TEST(ImageContainers, EncipheredGEZUnwrapsACopyWithTheConfiguredKey) {
    Bytes payload = payloadOf(4097);
    GEZFields f;
    f.kind = 'p';
    f.version = 0;
    Bytes container = makeGEZ(payload, f);
    applyGEZKeyStream(container.data(), container.size(), getGEZKey());
    // Taken after enciphering, so that deciphering in place inside inflateGEZBuffer would show as
    // a difference.
    const Bytes original = container;

    Bytes out;
    EXPECT_EQ(inflateGEZ(container, &out), 4097);
    EXPECT_EQ(out, payload);
    EXPECT_EQ(container, original) << "the caller's bytes must stay as they were";

    // The key is shared state outside this test, so it must be put back: the container built below
    // and later tests depend on it. The check in between is an EXPECT because a failing ASSERT
    // would return before the key is restored.
    GEZKey defaultKey = getGEZKey();
    setGEZKey({1, 2, 3, 4});
    EXPECT_EQ(inflateGEZ(container, nullptr), -1) << "another key cannot decipher it";
    setGEZKey(defaultKey);

    Bytes versioned = makeGEZ(payload, [] {
        GEZFields g;
        g.kind = 'p';
        g.version = 1;
        return g;
    }());
    applyGEZKeyStream(versioned.data(), versioned.size(), getGEZKey());
    EXPECT_EQ(inflateGEZ(versioned, nullptr), -1) << "enciphered containers have version 0 only";
}

TEST(ImageContainers, GzipGrowsItsBufferToTheExactInflatedSize) {
    // Larger than the 256 KiB start, so the buffer doubles twice.
    Bytes payload = payloadOf(700 * 1024 + 3);
    Bytes gz = deflateBytes(payload, 31);
    unsigned char* out = nullptr;
    ssize_t n = inflateGZipBuffer(gz.data(), static_cast<ssize_t>(gz.size()), &out);
    // This must be an ASSERT: memcmp below reads payload.size() bytes and would run past a shorter
    // result.
    ASSERT_EQ(n, static_cast<ssize_t>(payload.size()));
    EXPECT_EQ(std::memcmp(out, payload.data(), payload.size()), 0);
    std::free(out);

    // The same routine reads a bare zlib stream (the header is detected).
    Bytes z = deflateBytes(payloadOf(100), 15);
    // The size hint of 16 is below the 100 bytes produced, so the buffer has to grow here too.
    n = inflateMemoryWithHint(z.data(), static_cast<ssize_t>(z.size()), &out, 16);
    EXPECT_EQ(n, 100);
    std::free(out);
}

TEST(ImageContainers, TruncatedOrOversizedGzipFailsWithANullBuffer) {
    Bytes gz = deflateBytes(payloadOf(300 * 1024), 31);
    struct Case {
        const char* name;
        size_t keep;
        int64_t maxSize;
    };
    // A gzip member ends with eight bytes of checksum and length. Cutting nine also takes the last
    // byte of compressed data, so inflate never sees the end of the stream. The last row passes
    // intact data whose 300 KiB exceed the 128 KiB cap.
    const Case cases[] = {
        {"cut in the middle", gz.size() / 2, image_defaults::kMaxUnwrappedSize},
        {"end marker missing", gz.size() - 9, image_defaults::kMaxUnwrappedSize},
        {"larger than the cap", gz.size(), 128 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char* out = reinterpret_cast<unsigned char*>(0x1);
        // Failure is 0 from this routine, whereas inflateGEZBuffer reports it as -1.
        EXPECT_EQ(inflateMemoryWithHint(gz.data(), static_cast<ssize_t>(c.keep), &out, 64 * 1024, c.maxSize),
                  0);
        EXPECT_EQ(out, nullptr);
    }
}

}  // namespace
}  // namespace ge2d::test
