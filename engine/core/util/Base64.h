#pragma once
// Standard base64 decoding (alphabet A-Z a-z 0-9 + /, "=" ends the text). Bytes outside
// the alphabet, such as spaces and line breaks, are skipped.

#include <cstdint>

namespace ge2d {

// Decodes into `out`, which must hold inLength * 3 / 4 + 1 bytes. Returns 0 on success
// (an unpadded incomplete last group is dropped) and 1 when a lone character stands
// before "=" (logged).
int base64DecodeBuffer(const unsigned char* in, uint32_t inLength, unsigned char* out, uint32_t* outLength);

// Decodes into a block made with malloc that the caller frees; returns the decoded
// length. On an error returns 0 with *out null.
uint32_t base64Decode(const unsigned char* in, uint32_t inLength, unsigned char** out);

}  // namespace ge2d
