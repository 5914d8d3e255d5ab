// Fuzz target for MP3 input: libmpg123 over bytes in memory, through our reader (memory
// reads and seeks, the format lock, the decoded-size bound), whole and as a stream.

#include <cstdint>
#include <vector>

#include "audio/AudioDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    ge2d::platform::DecodedAudio whole;
    ge2d::platform::decodeAudioData(bytes, "fuzz.mp3", &whole);
    auto stream = ge2d::platform::AudioDecoder::openData(std::move(bytes), "fuzz.mp3");
    if (!stream) return 0;
    std::vector<unsigned char> out(4096 * 4);
    stream->read(out.data(), 1000);
    stream->seek(0);
    while (stream->read(out.data(), 4096) > 0) {
    }
    stream->seek(stream->totalFrames() > 0 ? stream->totalFrames() - 1 : 0);
    stream->read(out.data(), 4096);
    return 0;
}
