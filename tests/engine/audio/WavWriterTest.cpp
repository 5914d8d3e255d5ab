// The recording's wave file: once it holds all its sizes can count, the rest of the mix is
// dropped and what was recorded is kept whole under the real name; a path that names no
// regular file is refused before anything is recorded.

#include <gtest/gtest.h>
#include <sys/stat.h>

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

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A writer of four stereo frames at most (16 bytes), given appends of these many frames.
struct FullCase {
    const char* name;
    std::vector<size_t> appends;
    std::vector<bool> accepted;  // what each append answers
    size_t fullLines;            // "is full" lines logged
};

const FullCase kFullCases[] = {
    {"past the limit", {3, 2, 1}, {true, false, false}, 1},
    // The frame that fills the file to its last byte fits; the next one is the first dropped.
    {"up to the limit exactly", {3, 1, 1}, {true, true, false}, 1},
    {"to the limit at once", {4}, {true}, 0},
};

TEST(WavWriterFull, WhatWasRecordedIsKeptAndTheRestDropped) {
    const std::vector<int16_t> samples = {1, -1, 2, -2, 3, -3, 4, -4};
    for (const FullCase& c : kFullCases) {
        SCOPED_TRACE(c.name);
        const std::string path = ge2d::test::scratchDir() + "mix.wav";
        ge2d::platform::WavWriter writer(16);
        ASSERT_TRUE(writer.open(path, 2, 44100));
        ge2d::test::LogCapture log;
        std::string kept;
        for (size_t i = 0; i < c.appends.size(); ++i) {
            EXPECT_EQ(writer.append(samples.data(), c.appends[i]), c.accepted[i]) << "append " << i;
            if (c.accepted[i])
                kept.append(reinterpret_cast<const char*>(samples.data()),
                            c.appends[i] * 4);  // little-endian
        }
        EXPECT_EQ(log.count("is full"), c.fullLines);
        EXPECT_TRUE(writer.finish()) << writer.failure();
        const std::string file = ge2d::test::readText(path);
        EXPECT_EQ(file.size(), 44u + kept.size()) << "the recorded frames are not kept";
        if (file.size() != 44u + kept.size()) continue;  // the next row still says its own
        EXPECT_EQ(le32(file, 40), kept.size());
        EXPECT_EQ(le32(file, 4), 36u + kept.size());
        EXPECT_EQ(file.substr(44), kept);
    }
}

// The finished file is renamed over the path at the end of the run: a folder there refused it
// only then, after the whole run was played, and a pipe or a device would be replaced.
TEST(WavWriterOpen, APathThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string dir = ge2d::test::scratchDir();
    const std::string folder = dir + "taken.wav", pipe = dir + "pipe.wav";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const struct {
        std::string path;
        std::string why;
    } cases[] = {{folder, "Is a directory"}, {pipe, "not a regular file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ge2d::platform::WavWriter writer;
        ge2d::test::LogCapture log;
        EXPECT_FALSE(writer.open(c.path, 2, 44100));
        EXPECT_FALSE(writer.isOpen());
        EXPECT_EQ(writer.failure(), c.why);
        EXPECT_EQ(log.count("AUDIO: cannot write \"" + c.path + "\" (" + c.why + ")"), 1u);
        EXPECT_FALSE(exists(c.path + ".part")) << "a recording was started";
    }
    struct stat st {};
    EXPECT_TRUE(::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_TRUE(::stat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

}  // namespace
