// sheetpack: packs a folder of PNG images into one sprite sheet.
//
//   sheetpack [--no-trim] [--rotate] [--padding N] [--max-size N] [--npot] INPUT_DIR OUTPUT_BASE
//
// Writes OUTPUT_BASE.png and OUTPUT_BASE.plist (frame format 2, texture named beside the
// list). Exit status: 0 written, 1 failed (nothing written), 2 bad usage.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SheetPacker.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: sheetpack [--no-trim] [--rotate] [--padding N] [--max-size N] [--npot] INPUT_DIR "
                 "OUTPUT_BASE\n");
    return 2;
}

bool parseCount(const char* text, int low, int high, int* out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || value < low || value > high) return false;
    *out = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    sheetpack::Options options;
    std::string paths[2];
    int pathCount = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--no-trim") == 0) {
            options.trim = false;
        } else if (std::strcmp(arg, "--rotate") == 0) {
            options.allowRotation = true;
        } else if (std::strcmp(arg, "--npot") == 0) {
            options.powerOfTwo = false;
        } else if (std::strcmp(arg, "--padding") == 0 && i + 1 < argc) {
            if (!parseCount(argv[++i], 0, 64, &options.padding)) return usage();
        } else if (std::strcmp(arg, "--max-size") == 0 && i + 1 < argc) {
            if (!parseCount(argv[++i], 1, 16384, &options.maxSize)) return usage();
        } else if (arg[0] == '-' || pathCount == 2) {
            return usage();
        } else {
            paths[pathCount++] = arg;
        }
    }
    if (pathCount != 2) return usage();

    sheetpack::Sheet sheet;
    std::string error;
    if (!sheetpack::packFolder(paths[0], options, &sheet, &error) ||
        !sheetpack::writeSheet(sheet, paths[1], &error)) {
        std::fprintf(stderr, "sheetpack: %s\n", error.c_str());
        return 1;
    }
    std::printf("sheetpack: %zu frames from %s into %s.png (%d x %d)\n", sheet.frames.size(),
                paths[0].c_str(), paths[1].c_str(), sheet.image.width, sheet.image.height);
    return 0;
}
