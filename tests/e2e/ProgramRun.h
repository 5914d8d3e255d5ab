#pragma once
// Shared pieces of the end-to-end tests: runs the program binary headless with arguments and
// a home folder of its own, and picks lines out of what it printed.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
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

// Runs the program with these arguments, without a display, its saves in `home`.
inline RunResult runProgram(const std::string& args, const std::string& home) {
    std::string program = std::string(GE_BINARY_DIR) + "/bin/kolva";
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY KOLVA_HOME=" + shellQuoted(home) + " " +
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
