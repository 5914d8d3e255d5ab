// The recording's wave file: once it holds all its sizes can count, the rest of the mix is
// dropped and what was recorded is kept whole under the real name.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/WavWriter.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace {

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + size_t(i)]);
    return v;
}

TEST(WavWriterFull, WhatWasRecordedIsKeptAndTheRestDropped) {
    const std::string path = ge2d::test::scratchDir() + "mix.wav";
    ge2d::platform::WavWriter writer(16);  // four stereo frames
    ASSERT_TRUE(writer.open(path, 2, 44100));
    const std::vector<int16_t> samples = {1, -1, 2, -2, 3, -3, 4, -4};
    ge2d::test::LogCapture log;
    EXPECT_TRUE(writer.append(samples.data(), 3));
    EXPECT_FALSE(writer.append(samples.data(), 2)) << "five frames do not fit";
    EXPECT_FALSE(writer.append(samples.data(), 1)) << "nothing is added once full";
    EXPECT_EQ(log.count("is full"), 1u);
    EXPECT_TRUE(writer.finish()) << writer.failure();
    const std::string file = ge2d::test::readText(path);
    ASSERT_EQ(file.size(), 44u + 12u) << "the recorded frames are not kept";
    EXPECT_EQ(le32(file, 40), 12u);
    EXPECT_EQ(le32(file, 4), 36u + 12u);
    EXPECT_EQ(file.substr(44, 4), std::string("\x01\x00\xff\xff", 4));
}

}  // namespace
