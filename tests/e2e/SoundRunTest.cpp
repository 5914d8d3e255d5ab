// Runs the program headless on the sound showcase with --audio-out and reads the mix it
// recorded: the game's music from the first frame, the click in the very frame of the tap,
// silence in the background and the music back in the foreground; towers built together
// stay below full scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

constexpr size_t kFramesPerRefresh = 735;

using ge2d::test::e2e::runProgram;
using ge2d::test::e2e::RunResult;

// The interleaved stereo samples of a 16-bit, 44.1 kHz wave file, checking its header.
std::vector<int16_t> readMix(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GE(bytes.size(), 44u) << path;
    if (bytes.size() < 44) return {};
    auto u16 = [&](size_t at) {
        return static_cast<unsigned>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1])
                                                                           << 8);
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(u16(22), 2u);      // stereo
    EXPECT_EQ(u32(24), 44100u);  // rate
    EXPECT_EQ(u16(34), 16u);     // bits
    EXPECT_EQ(u32(40), bytes.size() - 44);
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

// Peak of one refresh of the mix.
int peakOfRefresh(const std::vector<int16_t>& mix, size_t refresh) {
    int peak = 0;
    for (size_t i = refresh * kFramesPerRefresh * 2;
         i < (refresh + 1) * kFramesPerRefresh * 2 && i < mix.size(); ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(mix[i])));
    }
    return peak;
}

int peakOfDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t refresh) {
    int peak = 0;
    for (size_t i = refresh * kFramesPerRefresh * 2;
         i < (refresh + 1) * kFramesPerRefresh * 2 && i < a.size(); ++i) {
        peak = std::max(peak, std::abs(a[i] - b[i]));
    }
    return peak;
}

TEST(SoundRun, MusicFromTheFirstFrameTheClickInItsFrameAndSilenceInTheBackground) {
    const std::string dir = ge2d::test::scratchDir();
    for (const char* sound : {"101.mp3", "207.mp3"}) {
        std::ifstream probe(std::string(GE_BINARY_DIR) + "/bin/res/" + sound);
        ASSERT_TRUE(probe.good()) << "build the sounds first: " << GE_BINARY_DIR << "/bin/res/" << sound
                                  << " is missing";
    }
    // Frame 30: a tap (or not); frame 60: background; frame 90: foreground; 120: the end.
    const std::string withTap = "wait 30\ntap 360 640\nwait 30\nbackground\nwait 30\nforeground\nwait 30\n";
    const std::string without = "wait 30\nwait 30\nbackground\nwait 30\nforeground\nwait 30\n";
    std::ofstream(dir + "tap.txt") << withTap;
    std::ofstream(dir + "plain.txt") << without;
    RunResult tapped =
        runProgram("--scene sound --script " + dir + "tap.txt --audio-out " + dir + "tap.wav", dir + "home");
    ASSERT_EQ(tapped.status, 0) << tapped.output;
    RunResult plain = runProgram(
        "--scene sound --script " + dir + "plain.txt --audio-out " + dir + "plain.wav", dir + "home");
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_NE(tapped.output.find("SOUND: click"), std::string::npos) << tapped.output;
    EXPECT_EQ(tapped.output.find("AUDIO:"), std::string::npos) << "the sounds should load cleanly:\n"
                                                               << tapped.output;
    EXPECT_NE(tapped.output.find("MISSES: 0"), std::string::npos) << "every sound found by name:\n"
                                                                  << tapped.output;

    const std::vector<int16_t> a = readMix(dir + "tap.wav");
    const std::vector<int16_t> b = readMix(dir + "plain.wav");
    // One refresh of samples for every pass of the run loop, the last one included.
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), 120 * kFramesPerRefresh * 2);
    EXPECT_EQ(a.size() % (kFramesPerRefresh * 2), 0u);

    // The music plays from the first refresh on.
    EXPECT_GT(peakOfRefresh(b, 0), 500);
    EXPECT_GT(peakOfRefresh(b, 59), 500);
    // The two runs are the same sample for sample, except for the click, which starts in the
    // refresh of the tap and is over within a few.
    for (size_t r = 0; r < 30; ++r) ASSERT_EQ(peakOfDifference(a, b, r), 0) << "refresh " << r;
    EXPECT_GT(peakOfDifference(a, b, 30), 500);
    for (size_t r = 33; r < a.size() / (kFramesPerRefresh * 2); ++r) {
        ASSERT_EQ(peakOfDifference(a, b, r), 0) << "refresh " << r;
    }
    // In the background the music is paused: silence; back in the foreground it plays.
    for (size_t r = 60; r < 90; ++r) ASSERT_EQ(peakOfRefresh(b, r), 0) << "refresh " << r;
    EXPECT_GT(peakOfRefresh(b, 90), 500);
    EXPECT_GT(peakOfRefresh(b, 119), 500);
}

TEST(SoundRun, FiveTowersBuiltWithinAFewFramesStayBelowFullScale) {
    const std::string dir = ge2d::test::scratchDir();
    // Map 4 after its start banner: green picked, then five towers along row 2 in three
    // frames (two taps a frame, as two fingers would), over the music; and the same run
    // without the towers.
    std::string built = "wait 200\ntap 120 85\nwait 2\n", picked = built + "wait 2\n";
    const int frameOf[] = {0, 0, 1, 1, 2};
    for (int i = 0, frame = 0; i < 5; ++i) {
        if (frameOf[i] != frame) built += "wait 1\n", frame = frameOf[i];
        built += "tap " + std::to_string(126 + 78 * i) + " 518\n";
    }
    built += "wait 60\n";
    picked += "wait 60\n";
    std::ofstream(dir + "built.txt") << built;
    std::ofstream(dir + "picked.txt") << picked;
    for (const char* name : {"built", "picked"}) {
        const std::string stem = dir + name;
        RunResult run =
            runProgram("--play 4 --ads none --script " + stem + ".txt --audio-out " + stem + ".wav",
                       dir + "home-" + name);
        ASSERT_EQ(run.status, 0) << run.output;
    }
    const std::vector<int16_t> mix = readMix(dir + "built.wav"), music = readMix(dir + "picked.wav");
    ASSERT_EQ(mix.size(), music.size());
    ASSERT_GE(mix.size(), 260 * kFramesPerRefresh * 2);
    int loudest = 0;
    for (int16_t s : mix) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
    EXPECT_LT(loudest, 32000) << "the mix reaches full scale";
    // The building is heard from its first frame on.
    EXPECT_EQ(peakOfDifference(mix, music, 201), 0);
    EXPECT_GT(peakOfDifference(mix, music, 202), 1000);
}

TEST(SoundRun, AudioOutNeedsAHeadlessRunAndAWritableFile) {
    const std::string dir = ge2d::test::scratchDir();
    RunResult missing = runProgram("--scene sound --audio-out", dir + "home");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("--audio-out needs a file"), std::string::npos) << missing.output;
    RunResult unwritable =
        runProgram("--scene sound --frames 2 --audio-out " + dir + "no/such/dir/x.wav", dir + "home");
    EXPECT_EQ(unwritable.status, 1);
    // Said before the run, as the screenshot's refusal is.
    EXPECT_NE(unwritable.output.find("kolva: --audio-out: cannot write \"" + dir +
                                     "no/such/dir/x.wav\" (No such file or directory)"),
              std::string::npos)
        << unwritable.output;
}

}  // namespace
