#pragma once
// The sheet packer: every PNG under a folder becomes one frame of a sprite sheet, written as
// one PNG texture and a property list (frame format 2) that SpriteFrameCache reads.
//
// Frames are named by their path under the folder ("bunny.png", "ui/ok.png") and placed in
// shelves, tallest first. Trimming (on by default) cuts fully transparent borders and
// records the offset and untrimmed size; frames are never stored rotated unless asked, and
// then only those taller than wide are turned (clockwise) to lie flat.

#include <cstdint>
#include <string>
#include <vector>

namespace sheetpack {

struct Options {
    bool trim = true;
    bool allowRotation = false;
    // Transparent pixels between frames.
    int padding = 2;
    // Widest and highest sheet tried.
    int maxSize = 4096;
    // Sheet sides are powers of two.
    bool powerOfTwo = true;
};

// An RGBA8 image, straight (not premultiplied) alpha, rows top first.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

struct Frame {
    std::string name;
    Bitmap source;
    // Trimmed rectangle inside the source, y measured from the top.
    int trimX = 0, trimY = 0, trimWidth = 0, trimHeight = 0;
    // Placement in the sheet (top-left corner of the stored, possibly turned, image).
    int x = 0, y = 0;
    bool rotated = false;
};

struct Sheet {
    Bitmap image;
    std::vector<Frame> frames;
};

// Reads a PNG as straight RGBA8, through the tools' reader (a regular file, bounded); false with
// the reason in *error: what the reader refused, or why it is no PNG (not one, cut short, or
// libpng's words).
bool readPng(const std::string& path, Bitmap* out, std::string* error);

// Loads, trims and places every PNG under `folder` (anything of a PNG's name but a folder); false
// with the reason in *error (a missing folder, no PNG, a name that is not UTF-8 or holds a
// control byte, which the property list could not hold, an unreadable PNG, or frames that do
// not fit).
bool packFolder(const std::string& folder, const Options& options, Sheet* sheet, std::string* error);

// Writes base + ".png" and base + ".plist" into their folder, made first where missing, both or
// neither (files::writeFilesTogether): on failure neither is left, an earlier sheet's as they
// were. Anything but a regular file at either name (a link, a pipe, a device) is refused before
// either is written.
bool writeSheet(const Sheet& sheet, const std::string& outputBase, std::string* error);

}  // namespace sheetpack
