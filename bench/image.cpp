// Decoding a 1024 x 1024 RGBA PNG: libpng's bare decode of the file, Image's decode of the
// same bytes (libpng plus the premultiplication), and Image's decode plus the upload into a
// Texture2D on the headless GL context. The decode-to-bare ratio should stay close to 1.

#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "BenchSupport.h"
#include "core/util/Configuration.h"
#include "platform/HeadlessGLContext.h"
#include "renderer/image/ImageWriter.h"
#include "renderer/Texture2D.h"
#include "renderer/image/Image.h"

namespace {

// Builds one PNG in memory and times three ways to decode it. pngBytes() makes the file on its
// first call, ahead of the timed loop, and the later benchmarks get the same vector. bareDecode()
// drives libpng directly, pulling the bytes through readFromMemory(), while the Image benchmarks
// hand over the whole buffer. Each reports throughput in decoded pixels, 1024 * 1024 * 4 = 4194304
// bytes an iteration, so the rates compare directly.
constexpr int kSide = 1024;

// A smooth picture with some noise and varying alpha, written once and kept in memory.
const std::vector<unsigned char>& pngBytes() {
    static const std::vector<unsigned char> bytes = [] {
        std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
        // A fixed seed gives the same noise on every run; the unsigned arithmetic wraps modulo
        // 2^32.
        uint32_t seed = 12345;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                seed = seed * 1664525u + 1013904223u;
                uint8_t* p = rgba.data() + (static_cast<size_t>(y) * kSide + x) * 4;
                // The wave spans 7 to 247 and the top three bits add 0 to 7, so the sum peaks at
                // 254 and fits a byte.
                p[0] = static_cast<uint8_t>(127 + 120 * std::sin(x * 0.013) + (seed >> 29));
                p[1] = static_cast<uint8_t>(127 + 120 * std::cos(y * 0.021) + (seed >> 30));
                p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
                // The left half is opaque; on the right alpha climbs from 0 to 255 every 256 rows,
                // so the premultiplication meets varied input.
                p[3] = static_cast<uint8_t>(x < kSide / 2 ? 255 : (y & 0xFF));
            }
        std::string file = bench::tempRoot() + "/ge2d-bench-image-XXXXXX";
        char* path = file.data();
        int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        std::vector<unsigned char> out;
        // If writing fails the vector stays empty, and the bare decode then fails at its first
        // read.
        if (ge2d::writeRGBAToPNG(path, rgba.data(), kSide, kSide, false)) {
            std::ifstream in(path, std::ios::binary);
            out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::remove(path);
        return out;
    }();
    return bytes;
}

struct Source {
    const unsigned char* data;
    size_t size, offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* s = static_cast<Source*>(png_get_io_ptr(png));
    // png_error() does not return: it jumps to the setjmp() in bareDecode(), so the copy below
    // runs only when enough bytes remain.
    if (s->offset + length > s->size) png_error(png, "read past the end");
    std::memcpy(out, s->data + s->offset, length);
    s->offset += length;
}

// libpng alone: header, rows straight into one buffer, end.
bool bareDecode(const std::vector<unsigned char>& file, std::vector<unsigned char>& pixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Source source{file.data(), file.size(), 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, readFromMemory);
    png_read_info(png, info);
    // No transforms are requested, so a row keeps the file's own layout: 4096 bytes for 1024
    // eight-bit RGBA pixels.
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    // The caller's vector keeps its storage between iterations, so only the first pays for the
    // allocation. It must be sized before the row pointers are taken, as growing could move it.
    pixels.resize(rowBytes * height);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + rowBytes * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void BM_LibpngBareDecode(benchmark::State& state) {
    const auto& file = pngBytes();
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        if (!bareDecode(file, pixels)) state.SkipWithError("libpng failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_LibpngBareDecode)->Unit(benchmark::kMillisecond);

void BM_ImageDecode(benchmark::State& state) {
    const auto& file = pngBytes();
    for (auto _ : state) {
        auto* image = new ge2d::Image();
        if (!image->initWithImageData(file.data(), static_cast<ssize_t>(file.size())))
            state.SkipWithError("Image failed");
        benchmark::DoNotOptimize(image->getData());
        image->release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_ImageDecode)->Unit(benchmark::kMillisecond);

void BM_ImageDecodeAndUpload(benchmark::State& state) {
    // Runs once per process and remembers a failure too. The context comes first because the GPU
    // info is read from it.
    static const bool ready = [] {
        if (!bench::headlessContext(64, 64)) return false;
        ge2d::Configuration::getInstance()->gatherGPUInfo();
        return true;
    }();
    if (!ready) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const auto& file = pngBytes();
    for (auto _ : state) {
        auto* image = new ge2d::Image();
        auto* texture = new ge2d::Texture2D();
        if (!image->initWithImageData(file.data(), static_cast<ssize_t>(file.size())) ||
            !texture->initWithImage(image))
            state.SkipWithError("decode or upload failed");
        // Waits for GL to finish the upload; otherwise part of the work could fall outside this
        // iteration.
        glFinish();
        texture->release();
        image->release();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_ImageDecodeAndUpload)->Unit(benchmark::kMillisecond);

}  // namespace
