/*
 * Turns base64 text into bytes through a lookup table made at compile time. base64DecodeBuffer
 * does the decoding into memory the caller supplies; base64Decode allocates a block large enough,
 * calls it, and frees the block again on an error.
 */
#include "core/util/Base64.h"

#include <array>
#include <cstdlib>

#include "core/base/Log.h"

namespace ge2d {

namespace {

constexpr int8_t kNotInAlphabet = -1;
constexpr char kPad = '=';

// Built at compile time: readers on any thread share it without locks.
constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    for (auto& entry : table) entry = kNotInAlphabet;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr std::array<int8_t, 256> kDecodeTable = makeDecodeTable();

}  // namespace

// Each accepted character adds 6 bits, and four of them make 24 bits, written as three bytes from
// the top down. Decoding stops at the first "=", so whatever follows is ignored.
int base64DecodeBuffer(const unsigned char* in, uint32_t inLength, unsigned char* out, uint32_t* outLength) {
    uint32_t written = 0;
    uint32_t bits = 0;
    int pending = 0;
    uint32_t i = 0;
    for (; i < inLength && in[i] != kPad; ++i) {
        int8_t v = kDecodeTable[in[i]];
        if (v == kNotInAlphabet) continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++pending == 4) {
            out[written++] = static_cast<unsigned char>(bits >> 16);
            out[written++] = static_cast<unsigned char>(bits >> 8);
            out[written++] = static_cast<unsigned char>(bits);
            bits = 0;
            pending = 0;
        }
    }
    int result = 0;
    if (i < inLength) {
        // At "=": flush what the last group holds.
        if (pending == 3) {
            // Three characters hold 18 bits: two bytes and 2 spare low bits, which the shifts
            // drop. "TWE=" gives "Ma".
            out[written++] = static_cast<unsigned char>(bits >> 10);
            out[written++] = static_cast<unsigned char>(bits >> 2);
        } else if (pending == 2) {
            // Two characters hold 12 bits, of which the low 4 are spare. "TQ==" gives "M".
            out[written++] = static_cast<unsigned char>(bits >> 4);
        } else if (pending == 1) {
            logMessage("BASE64: encoding incomplete: at least 2 bits missing");
            result = 1;
        }
    }
    *outLength = written;
    return result;
}

uint32_t base64Decode(const unsigned char* in, uint32_t inLength, unsigned char** out) {
    // Widened before multiplying so that a large length does not overflow 32 bits where size_t is
    // wider. The extra byte keeps the request above zero for empty input.
    size_t capacity = static_cast<size_t>(inLength) * 3 / 4 + 1;
    *out = static_cast<unsigned char*>(std::malloc(capacity));
    if (!*out) return 0;
    uint32_t length = 0;
    if (base64DecodeBuffer(in, inLength, *out, &length) != 0) {
        std::free(*out);
        *out = nullptr;
        return 0;
    }
    return length;
}

}  // namespace ge2d
