#pragma once
// Lower-case hexadecimal digests of bytes (OpenSSL's libcrypto).

#include <string>

std::string wqMD5Hex(const std::string& bytes);
std::string wqSHA1Hex(const std::string& bytes);
