#pragma once
// Checks that bytes from outside are a whole PNG picture (libpng), within size limits: every
// chunk length is checked against the data before libpng sees it, no chunk but the image
// data may ask for more than kWQMaxPictureChunk, and what libpng would only warn about is an
// error. Only pictures that pass are shown or cached.

#include <cstddef>
#include <string>

constexpr int kWQMaxPictureSide = 4096;
constexpr size_t kWQMaxPictureChunk = 256 * 1024;

// Decodes the whole picture, one row at a time (the memory of a row, not of the picture).
// A side beyond the given most (at most kWQMaxPictureSide) is refused before any decoding.
bool wqDecodePng(const std::string& bytes, int* width, int* height, std::string* why,
                 int mostWidth = kWQMaxPictureSide, int mostHeight = kWQMaxPictureSide);

// Without decoding: the chunks of a whole PNG (through IEND) and a size in range. For a
// picture this SDK checked and wrote itself, to notice one cut short or damaged since.
bool wqLooksLikeWholePng(const std::string& bytes, int* width, int* height, std::string* why,
                         int mostWidth = kWQMaxPictureSide, int mostHeight = kWQMaxPictureSide);

// The size a picture of w x h is drawn at in a frame of W x H: both sides scaled by the same
// factor, only ever down, so the picture keeps its shape.
void wqScaleImageSize(double w, double h, double frameW, double frameH, double* outW, double* outH);
