// The recording's wave file: once it holds all its sizes can count, the rest of the mix is
// dropped and what was recorded is kept whole under the real name; a path that names no
// regular file is refused before anything is recorded, and again before the recording takes
// its name.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "audio/WavWriter.h"
#include "support/ForeignEntries.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace {

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + size_t(i)]);
    return v;
}

// The names in a folder, hidden ones too.
std::multiset<std::string> namesIn(const std::string& dir) {
    std::multiset<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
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
// only then, after the whole run was played, and a pipe or a device was replaced. Anything but
// a regular file at the name (a link too, whatever it points at) is refused at once, and
// nothing is written through it.
TEST(WavWriterOpen, APathThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string dir = ge2d::test::scratchDir();
    const std::string folder = dir + "taken.wav";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const auto expectRefused = [&dir](const std::string& path, const std::string& why) {
        ge2d::platform::WavWriter writer;
        ge2d::test::LogCapture log;
        EXPECT_FALSE(writer.open(path, 2, 44100));
        EXPECT_FALSE(writer.isOpen());
        EXPECT_EQ(writer.failure(), why);
        EXPECT_EQ(log.count("AUDIO: cannot write \"" + path + "\" (" + why + ")"), 1u);
        EXPECT_EQ(namesIn(dir).size(), 1u + namesIn(dir).count(path.substr(dir.size()) + ".players"))
            << "a recording was started";
    };
    expectRefused(folder, "it is a folder");
    EXPECT_TRUE(S_ISDIR(ge2d::test::entryAt(folder).st_mode));
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    for (ge2d::test::Foreign kind : ge2d::test::foreignKinds()) {
        const ge2d::test::ForeignEntry entry(kind, dir + "mix.wav");
        SCOPED_TRACE(entry.what());
        expectRefused(entry.path(), entry.refused());
        EXPECT_EQ(entry.changed(), "");
    }
}

// What is put at the name while the run plays is checked again before the recording takes
// it: a pipe made there meanwhile is not replaced, and the recording is dropped, said. A link
// at the fixed temporary name of before (".part"), written through then, is left as it is.
TEST(WavWriterFinish, TakesOnlyANameThatIsStillFreeOrARegularFile) {
    const std::string dir = ge2d::test::scratchDir();
    const std::vector<int16_t> samples = {1, -1, 2, -2};
    {
        ge2d::platform::WavWriter writer;
        ASSERT_TRUE(writer.open(dir + "mix.wav", 2, 44100));
        ASSERT_TRUE(writer.append(samples.data(), 2));
        const ge2d::test::ForeignEntry pipe(ge2d::test::Foreign::Pipe, dir + "mix.wav");
        ge2d::test::LogCapture log;
        EXPECT_FALSE(writer.finish());
        EXPECT_EQ(writer.failure(), "it is a named pipe");
        EXPECT_EQ(log.count("AUDIO: cannot finish \"" + dir + "mix.wav\" (it is a named pipe)"), 1u);
        EXPECT_EQ(pipe.changed(), "");
        EXPECT_EQ(namesIn(dir).size(), 1u) << "the unfinished recording is left";
    }
    const ge2d::test::ForeignEntry old(ge2d::test::Foreign::LinkToPlayersFile, dir + "mix.wav.part");
    for (int run = 0; run < 2; ++run) {  // the second over the regular file the first made
        ge2d::platform::WavWriter writer;
        ASSERT_TRUE(writer.open(dir + "mix.wav", 2, 44100));
        ASSERT_TRUE(writer.append(samples.data(), 2));
        ASSERT_TRUE(writer.finish()) << writer.failure();
    }
    EXPECT_EQ(old.changed(), "");
    const std::string file = ge2d::test::readText(dir + "mix.wav");
    ASSERT_EQ(file.size(), 44u + 8u);
    EXPECT_EQ(file.substr(44), std::string(reinterpret_cast<const char*>(samples.data()), 8));
    EXPECT_EQ(namesIn(dir), (std::multiset<std::string>{"mix.wav", "mix.wav.part", "mix.wav.part.players"}));
}

}  // namespace
