#pragma once
// Checks that bytes from outside are a whole PNG picture by decoding it (libpng), within a
// size limit. Only pictures that pass are shown or cached.

#include <string>

constexpr int kWQMaxPictureSide = 4096;

bool wqDecodePng(const std::string& bytes, int* width, int* height, std::string* why);

// The size a picture of w x h is drawn at in a frame of W x H: both sides scaled by the same
// factor, only ever down, so the picture keeps its shape.
void wqScaleImageSize(double w, double h, double frameW, double frameH, double* outW, double* outH);
