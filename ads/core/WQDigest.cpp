/*
 * Hashes bytes with libcrypto's one-shot EVP_Digest and appends the digest to a string as hex,
 * byte by byte. The public functions differ only in the algorithm they pass.
 */
#include "ads/core/WQDigest.h"

#include <openssl/evp.h>

#include "core/util/Utils.h"

namespace {
std::string digestHex(const EVP_MD* md, const std::string& bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty string reports a failed hash; a real digest is never empty.
    if (EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1) return "";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) ge2d::appendHex(&hex, out[i]);
    return hex;
}
}  // namespace

std::string wqMD5Hex(const std::string& bytes) {
    return digestHex(EVP_md5(), bytes);
}
std::string wqSHA1Hex(const std::string& bytes) {
    return digestHex(EVP_sha1(), bytes);
}
