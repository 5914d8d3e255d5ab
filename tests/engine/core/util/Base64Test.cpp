#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/util/Base64.h"

namespace ge2d {
namespace {

const unsigned char* bytesOf(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

struct DecodeCase {
    std::string in;
    int result;
    std::string out;
};

const DecodeCase kCases[] = {
    {"", 0, ""},
    {"TWFu", 0, "Man"},
    {"TWE=", 0, "Ma"},
    {"TQ==", 0, "M"},
    {"TWE", 0, ""},                        // unpadded incomplete group is dropped
    {"TWFuTW", 0, "Man"},                  // ... after whole groups too
    {"T=", 1, ""},                         // one character cannot make a byte
    {"TWFu\nTW E=\r\n", 0, "ManMa"},       // line breaks and spaces are skipped
    {"TW*Fu", 0, "Man"},                   // so is anything outside the alphabet
    {std::string("TW\0Fu", 5), 0, "Man"},  // the zero byte included
    {"TWE=TWFu", 0, "Ma"},                 // "=" ends the input
    {"////", 0, "\xff\xff\xff"},
    {"+/+/", 0, "\xfb\xff\xbf"},
    {"aGVsbG8gd29ybGQ=", 0, "hello world"},
};

TEST(Base64, DecodeBufferTable) {
    for (const DecodeCase& c : kCases) {
        std::vector<unsigned char> out(c.in.size() * 3 / 4 + 1);
        uint32_t length = 99;
        testing::internal::CaptureStdout();
        int result =
            base64DecodeBuffer(bytesOf(c.in), static_cast<uint32_t>(c.in.size()), out.data(), &length);
        std::string log = testing::internal::GetCapturedStdout();
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), length), c.out);
        // Only the error leaves a trace in the log, one line of it.
        EXPECT_EQ(log.empty(), c.result == 0) << log;
        if (c.result != 0) {
            EXPECT_EQ(log.rfind("BASE64: ", 0), 0u) << log;
        }
    }
}

TEST(Base64, DecodeAllocatesForTheCaller) {
    for (const DecodeCase& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        testing::internal::CaptureStdout();
        uint32_t length = base64Decode(bytesOf(c.in), static_cast<uint32_t>(c.in.size()), &out);
        testing::internal::GetCapturedStdout();
        if (c.result != 0) {
            EXPECT_EQ(length, 0u);
            EXPECT_EQ(out, nullptr);
            continue;
        }
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.out);
        std::free(out);
    }
}

}  // namespace
}  // namespace ge2d
