#pragma once
// Shared pieces of the end-to-end tests: runs the program binary headless with arguments and
// a home folder of its own, and picks lines out of what it printed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/DecodedImage.h"
#include "support/TestEnv.h"

namespace ge2d::test::e2e {

struct RunResult {
    int status = -1;
    std::string output;
};

inline std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the program with these arguments, without a display, its saves in `home`; `language`
// (a locale such as zh_TW), when given, is the device's language; `through`, when given, the
// command words the program is started by (a time guard, fewer privileges).
inline RunResult runProgram(const std::string& args, const std::string& home,
                            const std::string& language = "", const std::string& through = "") {
    std::string program = std::string(GE_BINARY_DIR) + "/bin/kolva";
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY KOLVA_HOME=" + shellQuoted(home) + " " +
                          (language.empty() ? "" : "KOLVA_LANGUAGE=" + shellQuoted(language) + " ") +
                          (through.empty() ? "" : through + " ") + shellQuoted(program) + " --headless " +
                          args + " 2>&1";
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
    int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

inline std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The RGBA pixel at (x, y), y from the top, of a PNG file; false also when (x, y) lies
// outside the image.
inline bool pixelOf(const std::string& path, int x, int y, uint8_t rgba[4], int* width, int* height) {
    const DecodedImage image = decodePng(path);
    if (!image.ok()) return false;
    *width = image.width;
    *height = image.height;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return false;
    const std::array<uint8_t, 4> p = image.at(x, y);
    for (int i = 0; i < 4; ++i) rgba[i] = p[size_t(i)];
    return true;
}

// The daily map's start: today's leaderboard opened from its bottom panel, which reads the game
// centre's journal, and closed again.
inline const std::string kLeaderboard = "wait 200\ntap 180 110\nwait 10\ntap 650 1180\nwait 10\n";

// How many times `what` is in `text`.
inline size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

inline bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A file whole; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The game's profile that runs left in `home`, whole, or empty.
inline std::string readProfile(const std::string& home) {
    return readFile(home + "/data/kolva.data");
}

// The little-endian int at `offset` of a saved file's bytes (profile or run).
inline int32_t savedInt(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[offset + size_t(i)]);
    return static_cast<int32_t>(v);
}

// The stage's grid in design points (origin bottom left) when no advert banner shows: it
// starts 9 points from the left and 323 from the bottom (255 below the top), in cells of 78.
// The centre of a column and of a row, and the "X Y" of a point as a script's touch takes it.
constexpr int kBoardLeft = 9, kBoardBottom = 323, kBoardCell = 78;
constexpr int boardX(int column) {
    return kBoardLeft + kBoardCell / 2 + kBoardCell * column;
}
constexpr int boardY(int row) {
    return kBoardBottom + kBoardCell / 2 + kBoardCell * row;
}
inline std::string scriptPoint(int x, int y) {
    return std::to_string(x) + " " + std::to_string(y);
}

// Long runs draw at half size: most of a headless frame's time goes to the software
// rasteriser. Probes stay in design points either way.
inline const std::string kHalfSize = "--size 360x640 ";

// Long runs of the game step the frames that no screenshot reads and no input lands on without
// drawing them (the program's test option); the game goes on exactly as when every frame is
// drawn (PlayRun.SkippedFramesLeaveTheGameAsItIs).
inline const std::string kSkipUnread = "--test-skip-unread-frames ";

// A colour looked for in a screenshot: red, green, blue and, when `a` is 0 or more, alpha.
struct Colour {
    int r, g, b;
    int a = -1;
};

// True when the RGBA pixel is within `tolerance` of `want` on each channel it names.
inline bool colourWithin(const uint8_t* pixel, const Colour& want, int tolerance) {
    return std::abs(pixel[0] - want.r) <= tolerance && std::abs(pixel[1] - want.g) <= tolerance &&
           std::abs(pixel[2] - want.b) <= tolerance &&
           (want.a < 0 || std::abs(pixel[3] - want.a) <= tolerance);
}

// The colour check of the end-to-end runs: the pixel at (x, y), in pixels with y from the
// top, of an image read whole is within `tolerance` of `want` (6 by default: the rasteriser's
// filtering of scaled frames may move a colour a few steps; a test that needs less says so).
inline ::testing::AssertionResult pixelNear(const DecodedImage& image, int x, int y, const Colour& want,
                                            int tolerance = 6) {
    if (!image.ok()) return ::testing::AssertionFailure() << image.error;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the " << image.width
                                             << " x " << image.height << " image";
    const std::array<uint8_t, 4> p = image.at(x, y);
    if (colourWithin(p.data(), want, tolerance)) return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "(" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    if (want.a >= 0) failure << "," << int(p[3]);
    failure << ", not " << want.r << "," << want.g << "," << want.b;
    if (want.a >= 0) failure << "," << want.a;
    return failure << " (within " << tolerance << ")";
}

// The same on a screenshot file of the 720 x 1280 design area `Width` pixels wide (720, or
// 360 for kHalfSize), at (x, y) of the design area, y from the top. A test file picks its
// size once: `constexpr auto colourNear = &colourNearIn<360>;`
template <int Width>
::testing::AssertionResult colourNearIn(const std::string& png, int x, int y, int r, int g, int b) {
    static_assert(Width == 720 || Width == 360, "full or half size");
    constexpr int scale = 720 / Width;
    const DecodedImage image = decodePng(png);
    if (!image.ok()) return ::testing::AssertionFailure() << "cannot read " << png;
    if (image.width != Width || image.height != 1280 / scale)
        return ::testing::AssertionFailure() << png << " is " << image.width << " x " << image.height;
    return pixelNear(image, x / scale, y / scale, {r, g, b})
           << " in " << png << " at design point (" << x << ", " << y << ")";
}

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ge2d::test::scratchDir();
        std::ifstream probe(std::string(GE_BINARY_DIR) + "/bin/kolva");
        ASSERT_TRUE(probe.good()) << "build the program first: " << GE_BINARY_DIR << "/bin/kolva is missing";
    }
    std::string writeScript(const std::string& text) {
        std::string path = dir + "script.txt";
        std::ofstream(path) << text;
        return path;
    }
    std::string dir;
};

}  // namespace ge2d::test::e2e
