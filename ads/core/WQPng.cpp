#include "ads/core/WQPng.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

bool wqDecodePng(const std::string& bytes, int* width, int* height, std::string* why) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        *why = "not a PNG";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        *why = image.message;
        png_image_free(&image);
        return false;
    }
    if (image.width == 0 || image.height == 0 || image.width > kWQMaxPictureSide ||
        image.height > kWQMaxPictureSide) {
        *why = "picture size out of range";
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        *why = image.message;
        png_image_free(&image);
        return false;
    }
    *width = int(image.width);
    *height = int(image.height);
    png_image_free(&image);
    return true;
}

void wqScaleImageSize(double w, double h, double frameW, double frameH, double* outW, double* outH) {
    double factor = 1.0;
    if (w > frameW && w > 0) factor = std::min(factor, frameW / w);
    if (h > frameH && h > 0) factor = std::min(factor, frameH / h);
    *outW = w * factor;
    *outH = h * factor;
}
