#pragma once
// Shared pieces of the end-to-end tests: runs the program binary headless with arguments and
// a home folder of its own, and picks lines out of what it printed.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
// (a locale such as zh_TW), when given, is the device's language.
inline RunResult runProgram(const std::string& args, const std::string& home,
                            const std::string& language = "") {
    std::string program = std::string(GE_BINARY_DIR) + "/bin/kolva";
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY KOLVA_HOME=" + shellQuoted(home) + " " +
                          (language.empty() ? "" : "KOLVA_LANGUAGE=" + shellQuoted(language) + " ") +
                          shellQuoted(program) + " --headless " + args + " 2>&1";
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
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    if (x < 0 || y < 0 || x >= *width || y >= *height) return false;
    for (int i = 0; i < 4; ++i) rgba[i] = pixels[(static_cast<size_t>(y) * image.width + x) * 4 + i];
    return true;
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

// Long runs draw at half size: most of a headless frame's time goes to the software
// rasteriser. Probes stay in design points either way.
inline const std::string kHalfSize = "--size 360x640 ";

// Near enough to an expected colour (the rasteriser's rounding) at (x, y) of the 720 x 1280
// design area, y from the top, in a screenshot of that area `Width` pixels wide (720, or 360
// for kHalfSize). A test file picks its size once: `constexpr auto colourNear = &colourNearIn<360>;`
template <int Width>
::testing::AssertionResult colourNearIn(const std::string& png, int x, int y, int r, int g, int b) {
    static_assert(Width == 720 || Width == 360, "full or half size");
    constexpr int scale = 720 / Width;
    uint8_t px[4];
    int w = 0, h = 0;
    if (!pixelOf(png, x / scale, y / scale, px, &w, &h))
        return ::testing::AssertionFailure() << "cannot read " << png << " at (" << x << ", " << y << ")";
    if (w != Width || h != 1280 / scale)
        return ::testing::AssertionFailure() << png << " is " << w << " x " << h;
    if (std::abs(px[0] - r) > 6 || std::abs(px[1] - g) > 6 || std::abs(px[2] - b) > 6)
        return ::testing::AssertionFailure()
               << png << " at (" << x << ", " << y << ") is " << int(px[0]) << "," << int(px[1]) << ","
               << int(px[2]) << ", not " << r << "," << g << "," << b;
    return ::testing::AssertionSuccess();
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
