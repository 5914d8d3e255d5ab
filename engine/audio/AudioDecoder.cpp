// Index: format helpers, the wave reader, the MP3 reader (libmpg123 over memory), opening
// by name, whole-file decoding.

#include "audio/AudioDecoder.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "audio/AudioDefaults.h"
#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/files/FilesConfig.h"

namespace ge2d::platform {

// Any depth other than 16 counts as 8 and any channel count other than 1 as stereo, so this relies
// on both readers letting through only one or two channels of 8 or 16 bits.
ALenum PcmFormat::alFormat() const {
    if (channels == 1) return bitsPerSample == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8;
    return bitsPerSample == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8;
}

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters. The casts
// come before the shifts because a byte of 0x80 or more shifted by 24 would overflow a signed int.
// Bytes 44 AC 00 00 give 0xAC44, which is 44100.
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Cutting the directories off first keeps a dot in a folder name from passing for an extension:
// "packs.v2/jump" becomes "jump", which has none.
std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- wave reader -----------------------------------------------------------------------------

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// Plays straight from the file's own bytes: parse() locates the samples once, then read() and
// seek() only move _position, a byte offset into the data that stays a whole number of frames.
// These methods divide by bytesPerFrame(), which is 0 until open() has succeeded.
class WaveDecoder : public AudioDecoder {
public:
    bool open(std::vector<unsigned char> bytes, const std::string& name) {
        _bytes = std::move(bytes);
        const char* why = parse();
        if (why) {
            logMessage("AUDIO: cannot read \"%s\" (%s)", name.c_str(), why);
            return false;
        }
        return true;
    }

    size_t read(void* out, size_t frames) override {
        const size_t frameBytes = static_cast<size_t>(_format.bytesPerFrame());
        // _position never passes _dataSize, so this cannot wrap. With 1000 bytes of data, 4-byte
        // frames and _position 960, 10 frames are left, and a request for 64 copies 40 bytes.
        const size_t left = (_dataSize - _position) / frameBytes;
        const size_t n = std::min(frames, left);
        std::memcpy(out, _bytes.data() + _dataOffset + _position, n * frameBytes);
        _position += n * frameBytes;
        return n;
    }

    bool seek(int64_t frame) override {
        const int64_t total = totalFrames();
        // A frame equal to the total is accepted: it is the end, where the next read returns 0.
        if (frame < 0 || frame > total) return false;
        _position = static_cast<size_t>(frame) * static_cast<size_t>(_format.bytesPerFrame());
        return true;
    }

    int64_t totalFrames() const override {
        return static_cast<int64_t>(_dataSize / static_cast<size_t>(_format.bytesPerFrame()));
    }

private:
    // Null when the file is a wave file we play; else why not.
    const char* parse() {
        const size_t size = _bytes.size();
        const unsigned char* p = _bytes.data();
        // These 12 bytes are "RIFF", a size and "WAVE". The size is not consulted; chunks are
        // measured against the bytes really present.
        if (size < 12) return "too short for a wave file";
        if (std::memcmp(p, "RIFX", 4) == 0 || std::memcmp(p, "FORM", 4) == 0)
            return "big-endian PCM is not supported";
        if (std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
            return "not a RIFF wave file";
        bool haveFormat = false, haveData = false;
        size_t at = 12;
        // Chunks of other kinds are skipped by their size. The walk stops at the first data chunk,
        // so whatever follows it is not examined.
        while (at + 8 <= size && !haveData) {
            const unsigned char* chunk = p + at;
            const size_t chunkSize = le32(chunk + 4);
            const size_t body = at + 8;
            // The loop condition guarantees body <= size, so the subtraction cannot wrap, whereas
            // body + chunkSize could where size_t has 32 bits.
            if (chunkSize > size - body) return "a chunk runs past the end of the file";
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                if (const char* why = parseFormat(p + body, chunkSize)) return why;
                haveFormat = true;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (!haveFormat) return "the data comes before its format";
                _dataOffset = body;
                // Drops a partial last frame: 1003 bytes of 4-byte frames become 1000.
                // parseFormat() accepts only frames of 1, 2 or 4 bytes, so the divisor is not
                // zero.
                _dataSize = chunkSize - chunkSize % static_cast<size_t>(_format.bytesPerFrame());
                haveData = true;
            }
            at = body + chunkSize + (chunkSize & 1);  // chunks are padded to even sizes
        }
        if (!haveFormat) return "no format chunk";
        if (!haveData) return "no data chunk";
        return nullptr;
    }

    // Returns null on success, like parse(), and writes _format only after every check has passed.
    // The caller has already made sure that size bytes exist at f.
    const char* parseFormat(const unsigned char* f, size_t size) {
        if (size < 16) return "format chunk too short";
        uint16_t tag = le16(f);
        if (tag == kWaveFormatExtensible) {
            // The sub-format's first two bytes hold the plain format tag.
            if (size < 40) return "extensible format chunk too short";
            tag = le16(f + 24);
        }
        if (tag != kWaveFormatPcm) return "not linear PCM";
        const int channels = le16(f + 2);
        const uint32_t rate = le32(f + 4);
        const int blockAlign = le16(f + 12);
        const int bits = le16(f + 14);
        if (channels < 1) return "no channels";
        if (channels > 2) return "more than 2 channels";
        if (bits != 8 && bits != 16) return "only 8 or 16 bits per sample";
        // Compared as unsigned, so a declared rate with its top bit set is too large rather than
        // negative. The upper limit also makes the later cast to int lossless.
        if (rate < static_cast<uint32_t>(kMinSampleRate) || rate > static_cast<uint32_t>(kMaxSampleRate)) {
            return "sample rate out of range";
        }
        // Frames are stepped by bytesPerFrame(), so a file whose own frame size differs would be
        // read out of step. 16-bit stereo must declare 2 * 16 / 8 = 4.
        if (blockAlign != channels * bits / 8) return "frame size does not match the format";
        _format.channels = channels;
        _format.bitsPerSample = bits;
        _format.sampleRate = static_cast<int>(rate);
        return nullptr;
    }

    std::vector<unsigned char> _bytes;
    size_t _dataOffset = 0;
    size_t _dataSize = 0;
    size_t _position = 0;
};

// --- MP3 reader ---------------------------------------------------------------------------------

struct MemoryCursor {
    // Borrowed: the vector must outlive the cursor and the mpg123 handle that reads through it.
    const std::vector<unsigned char>* bytes;
    // Stays between 0 and the vector's size; memoryRead() relies on that.
    off_t position;
};

// The read callback for mpg123. It hands over what is left when less than count remains: at
// position 8 of 10 bytes, a request for 4 yields 2, and the next one yields 0, which means end of
// file.
ssize_t memoryRead(void* handle, void* out, size_t count) {
    auto* cursor = static_cast<MemoryCursor*>(handle);
    const off_t size = static_cast<off_t>(cursor->bytes->size());
    const size_t n = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(count), size - cursor->position));
    if (n > 0) std::memcpy(out, cursor->bytes->data() + cursor->position, n);
    cursor->position += static_cast<off_t>(n);
    return static_cast<ssize_t>(n);
}

off_t memorySeek(void* handle, off_t offset, int whence) {
    auto* cursor = static_cast<MemoryCursor*>(handle);
    const off_t size = static_cast<off_t>(cursor->bytes->size());
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? cursor->position : size;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    // Bounding the offset first keeps base + offset from overflowing. In a file of 100 bytes, a
    // seek to 128 before the end is refused here, and the position stays as it was.
    if (offset > size || offset < -size) return -1;
    off_t target = base + offset;
    if (target < 0 || target > size) return -1;
    cursor->position = target;
    return target;
}

// call_once lets decoders be opened from several threads while the library is set up a single
// time.
void initMpg123Once() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

// Feeds mpg123 from _bytes through _cursor. The handle keeps the address of _cursor, and _cursor
// that of _bytes, so an opened decoder must stay where it is in memory. _ended marks a finished
// stream and can be undone by seek(); _failed is final.
class Mp3Decoder : public AudioDecoder {
public:
    static constexpr int kMaxIdleReads = 64;

    ~Mp3Decoder() override {
        // Also runs after an open() that failed halfway, when the handle may be null. Closing
        // here, in the body, comes before _bytes and _cursor are destroyed.
        if (_handle) {
            mpg123_close(_handle);
            mpg123_delete(_handle);
        }
    }

    bool open(std::vector<unsigned char> bytes, const std::string& name) {
        _bytes = std::move(bytes);
        _name = name;
        _cursor = MemoryCursor{&_bytes, 0};
        initMpg123Once();
        int err = MPG123_OK;
        _handle = mpg123_new(nullptr, &err);
        if (!_handle) return fail(mpg123_plain_strerror(err));
        mpg123_param(_handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        // The order matters: output formats and reader callbacks have to be in place before the
        // handle is opened. The null cleanup callback leaves the cursor in this object's
        // ownership.
        if (!allowSigned16Only() ||
            mpg123_replace_reader_handle(_handle, memoryRead, memorySeek, nullptr) != MPG123_OK ||
            mpg123_open_handle(_handle, &_cursor) != MPG123_OK) {
            return fail(mpg123_strerror(_handle));
        }
        long rate = 0;
        int channels = 0, encoding = 0;
        // Makes mpg123 parse up to the first audio frame, so data without one is refused here
        // rather than at the first read.
        if (mpg123_getformat(_handle, &rate, &channels, &encoding) != MPG123_OK)
            return fail("no MPEG audio frames");
        if (encoding != MPG123_ENC_SIGNED_16 || channels < 1 || channels > 2)
            return fail("unexpected output format");
        // Fixed from here on: a stream that changes format midway ends there.
        mpg123_format_none(_handle);
        mpg123_format(_handle, rate, channels, MPG123_ENC_SIGNED_16);
        _format.channels = channels;
        _format.bitsPerSample = 16;
        _format.sampleRate = static_cast<int>(rate);
        return true;
    }

    // Loops because one mpg123_read() may deliver less than was asked. A short count therefore
    // means the end or a failure, which decodeAudioData() depends on.
    size_t read(void* out, size_t frames) override {
        if (_failed || _ended) return 0;
        const size_t frameBytes = static_cast<size_t>(_format.bytesPerFrame());
        auto* dst = static_cast<unsigned char*>(out);
        size_t filled = 0;
        const size_t want = frames * frameBytes;
        int idle = 0;
        while (filled < want) {
            size_t done = 0;
            const int rc = mpg123_read(_handle, dst + filled, want - filled, &done);
            // Added before rc is examined, since the call that reports the end or a new format can
            // come with samples too.
            filled += done;
            if (rc == MPG123_OK || (rc == MPG123_NEW_FORMAT && formatStillOurs())) {
                // A stream that keeps answering without samples is broken, not slow.
                if (done == 0 && ++idle > kMaxIdleReads) {
                    fail("the decoder makes no progress");
                    break;
                }
                continue;
            }
            if (rc == MPG123_DONE) {
                _ended = true;
            } else if (rc == MPG123_NEW_FORMAT) {
                logMessage("AUDIO: \"%s\" changes its format midway; the rest is dropped", _name.c_str());
                _ended = true;
            } else {
                fail(mpg123_strerror(_handle));
            }
            break;
        }
        return filled / frameBytes;
    }

    bool seek(int64_t frame) override {
        if (_failed || frame < 0) return false;
        if (mpg123_seek(_handle, static_cast<off_t>(frame), SEEK_SET) < 0) return false;
        // Lets read() work again after the end was reached, as when a sound is played over from
        // its start.
        _ended = false;
        return true;
    }

    int64_t totalFrames() const override {
        off_t length = mpg123_length(_handle);
        return length < 0 ? -1 : static_cast<int64_t>(length);
    }

private:
    // Clears mpg123's list of output formats, then allows signed 16-bit, mono or stereo, at each
    // rate it supports. The stream thus keeps its own rate while its samples come out in the one
    // encoding open() accepts.
    bool allowSigned16Only() {
        if (mpg123_format_none(_handle) != MPG123_OK) return false;
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i) {
            if (mpg123_format(_handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) !=
                MPG123_OK) {
                return false;
            }
        }
        return true;
    }

    // mpg123 can announce a "new" format that equals the one fixed in open(). This tells that
    // harmless notice from a real change, after which the samples would no longer fit _format.
    bool formatStillOurs() {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat(_handle, &rate, &channels, &encoding) == MPG123_OK &&
               rate == _format.sampleRate && channels == _format.channels && encoding == MPG123_ENC_SIGNED_16;
    }

    // Logs only the first failure, so each decoder gives one line at most. It returns false so
    // that open() can return its result directly.
    bool fail(const char* why) {
        if (!_failed)
            logMessage("AUDIO: cannot decode \"%s\" (%s)", _name.c_str(), why ? why : "unknown error");
        _failed = true;
        return false;
    }

    std::vector<unsigned char> _bytes;
    std::string _name;
    MemoryCursor _cursor{nullptr, 0};
    mpg123_handle* _handle = nullptr;
    bool _ended = false;
};

}  // namespace

// --- opening ------------------------------------------------------------------------------------

bool AudioDecoder::usesWaveReader(const std::string& name) {
    const std::string base = baseName(name);
    const size_t dot = base.find_last_of('.');
    if (dot == std::string::npos) return true;
    std::string ext = base.substr(dot + 1);
    // The unsigned char parameter matters: tolower() is undefined for negative values, which bytes
    // above 0x7F would be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "wav";
}

// The name alone decides; the content is not sniffed and there is no second try with the other
// reader. An MP3 named "a.wav" is refused by the wave reader.
std::unique_ptr<AudioDecoder> AudioDecoder::openData(std::vector<unsigned char> bytes,
                                                     const std::string& name) {
    if (usesWaveReader(name)) {
        auto wave = std::make_unique<WaveDecoder>();
        if (!wave->open(std::move(bytes), name)) return nullptr;
        return wave;
    }
    auto mp3 = std::make_unique<Mp3Decoder>();
    if (!mp3->open(std::move(bytes), name)) return nullptr;
    return mp3;
}

std::unique_ptr<AudioDecoder> AudioDecoder::openFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (path.empty()) {
        logMessage("AUDIO: no file to open (empty path)");
        return nullptr;
    }
    if (!files::readWholeFile(path, &bytes, "AUDIO", files::kMostLooseFileBytes)) return nullptr;
    return openData(std::move(bytes), path);
}

// --- whole files ----------------------------------------------------------------------------------

bool decodeAudioData(std::vector<unsigned char> bytes, const std::string& name, DecodedAudio* out,
                     size_t maxBytes) {
    std::unique_ptr<AudioDecoder> decoder = AudioDecoder::openData(std::move(bytes), name);
    if (!decoder) return false;
    out->format = decoder->format();
    out->data.clear();
    const size_t frameBytes = static_cast<size_t>(out->format.bytesPerFrame());
    // Rounded down to whole frames: 32 MiB of 4-byte frames is 8388608 frames, or 512 full chunks.
    const size_t maxFrames = maxBytes / frameBytes;
    int64_t total = decoder->totalFrames();
    // Only a hint to save reallocations. It is capped by maxFrames, so an exaggerated length
    // cannot reserve more than the limit, and an unknown length (-1) reserves nothing.
    if (total > 0) out->data.reserve(static_cast<size_t>(std::min<int64_t>(total, maxFrames)) * frameBytes);
    constexpr size_t kChunkFrames = 16384;
    size_t frames = 0;
    for (;;) {
        const size_t room = std::min(kChunkFrames, maxFrames - frames);
        if (room == 0) {
            // Full: fine when nothing is left, refused when there is more.
            unsigned char probe[8];
            // One frame is at most 4 bytes, so the probe has room for it. Without this read, a
            // sound of exactly maxFrames could not be told from a longer one.
            if (decoder->read(probe, 1) == 0 && !decoder->failed()) break;
            logMessage("AUDIO: \"%s\" decodes to more than %zu bytes; refused", name.c_str(), maxBytes);
            return false;
        }
        out->data.resize((frames + room) * frameBytes);
        const size_t got = decoder->read(out->data.data() + frames * frameBytes, room);
        frames += got;
        if (got < room) break;
    }
    // Cuts off the unfilled part of the last chunk.
    out->data.resize(frames * frameBytes);
    // A short read looks the same at the end and after an error; only failed() tells them apart.
    if (decoder->failed()) return false;
    if (frames == 0) {
        logMessage("AUDIO: \"%s\" holds no samples", name.c_str());
        return false;
    }
    return true;
}

bool decodeAudioFile(const std::string& path, DecodedAudio* out, size_t maxBytes) {
    std::vector<unsigned char> bytes;
    if (path.empty()) {
        logMessage("AUDIO: no file to decode (empty path)");
        return false;
    }
    if (!files::readWholeFile(path, &bytes, "AUDIO", files::kMostLooseFileBytes)) return false;
    return decodeAudioData(std::move(bytes), path, out, maxBytes);
}

}  // namespace ge2d::platform
