#pragma once
// Sound files to 16- or 8-bit PCM for OpenAL: our own wave reader (".wav" in any case, or no
// extension) and libmpg123 for everything else (signed 16-bit). Both read from bytes in
// memory, so a whole file is read once and a broken one can never run past its end.
//
// The wave reader takes RIFF files of linear PCM only: little-endian, 8 or 16 bits, one or
// two channels. Every chunk is checked against the bytes that hold it. A refused or broken
// file gives no decoder and one log line tagged "AUDIO".

#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioDefaults.h"

namespace ge2d::platform {

struct PcmFormat {
    int channels = 0;       // 1 or 2
    int bitsPerSample = 0;  // 8 or 16
    int sampleRate = 0;
    int bytesPerFrame() const { return channels * bitsPerSample / 8; }
    // AL_FORMAT_MONO8, MONO16, STEREO8 or STEREO16.
    ALenum alFormat() const;
};

class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;

    // Reads the file and opens the reader its extension picks; null (logged) on failure.
    static std::unique_ptr<AudioDecoder> openFile(const std::string& path);
    // The same over bytes already in memory; `name` picks the reader and names the log line.
    static std::unique_ptr<AudioDecoder> openData(std::vector<unsigned char> bytes, const std::string& name);
    // True when the name goes to the wave reader: extension "wav" in any case, or none.
    static bool usesWaveReader(const std::string& name);

    const PcmFormat& format() const { return _format; }
    // Decodes up to `frames` frames into `out`; fewer at the end. 0 at the end or after an
    // error (then failed() is true and one line was logged).
    virtual size_t read(void* out, size_t frames) = 0;
    // Moves to a frame from the start; false when the stream cannot seek there.
    virtual bool seek(int64_t frame) = 0;
    // The length in frames, or -1 when the stream does not say.
    virtual int64_t totalFrames() const = 0;
    bool failed() const { return _failed; }

protected:
    PcmFormat _format;
    bool _failed = false;
};

// A whole file decoded.
struct DecodedAudio {
    PcmFormat format;
    std::vector<unsigned char> data;
};

// Decodes all of a file; false (logged) when it cannot, or when it would decode to more than
// maxBytes (a compressed file's header says nothing trustworthy about its decoded size).
bool decodeAudioFile(const std::string& path, DecodedAudio* out, size_t maxBytes = kMaxDecodedBytes);
bool decodeAudioData(std::vector<unsigned char> bytes, const std::string& name, DecodedAudio* out,
                     size_t maxBytes = kMaxDecodedBytes);

}  // namespace ge2d::platform
