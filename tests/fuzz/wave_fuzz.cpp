// Fuzz target for the wave reader: whole-file decoding, then the same bytes as a stream read
// in uneven steps with seeks, so every path that walks the chunks or the samples runs.

#include <cstdint>
#include <vector>

#include "audio/AudioDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    ge2d::platform::DecodedAudio whole;
    ge2d::platform::decodeAudioData(bytes, "fuzz.wav", &whole);
    auto stream = ge2d::platform::AudioDecoder::openData(std::move(bytes), "fuzz.wav");
    if (!stream) return 0;
    std::vector<unsigned char> out(4096 * 4);
    size_t step = 1;
    while (stream->read(out.data(), step) == step) step = step * 3 % 4093 + 1;
    stream->seek(stream->totalFrames() / 2);
    stream->read(out.data(), 4096);
    stream->seek(stream->totalFrames() + 1);
    return 0;
}
