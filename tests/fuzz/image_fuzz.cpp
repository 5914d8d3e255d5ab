// libFuzzer target: Image::initWithImageData over arbitrary bytes (every container and
// reader behind it). Built and run by scripts/fuzz; scripts/test runs it over its seeds.

#include <cstddef>
#include <cstdint>

#include "renderer/image/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* image = new ge2d::Image();
    if (image->initWithImageData(data, static_cast<ssize_t>(size))) {
        // Read the first and last byte of every buffer the image claims, so a length that
        // runs past its allocation shows up here (reading all of a large image is too slow).
        volatile unsigned sum = 0;
        auto touch = [&sum](const unsigned char* bytes, int64_t length) {
            if (length > 0) sum = sum + bytes[0] + bytes[length - 1];
        };
        touch(image->getData(), image->getDataLen());
        for (int level = 0; level < image->getNumberOfMipmaps(); ++level)
            touch(image->getMipmaps()[level].address, image->getMipmaps()[level].len);
    }
    image->release();
    return 0;
}
