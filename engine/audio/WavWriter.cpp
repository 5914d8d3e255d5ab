#include "audio/WavWriter.h"

#include <cerrno>
#include <cstring>

#include "core/base/Log.h"

namespace ge2d::platform {

namespace {

void putLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putLe16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// A wave file's sizes are 32-bit.

}  // namespace

WavWriter::~WavWriter() {
    abandon();
}

bool WavWriter::open(const std::string& path, int channels, int sampleRate) {
    abandon();
    _path = path;
    _channels = channels;
    _sampleRate = sampleRate;
    _frames = 0;
    _full = false;
    _failed = false;
    _failure.clear();
    // Refused here, not when the whole run is played: the finished file is renamed over the
    // path, and only a regular file or nothing may be there.
    std::string why;
    if (!_out.open(path, 0644, &why)) {
        fail(why);
        logMessage("AUDIO: cannot write \"%s\" (%s)", _path.c_str(), _failure.c_str());
        return false;
    }
    if (!writeHeader()) {
        fail(std::strerror(errno));
        logMessage("AUDIO: cannot write \"%s\" (%s)", _path.c_str(), _failure.c_str());
        abandon();
        return false;
    }
    return true;
}

void WavWriter::fail(const std::string& why) {
    _failed = true;
    _failure = why;
}

bool WavWriter::writeHeader() {
    const uint64_t dataBytes = _frames * static_cast<uint64_t>(_channels) * 2;
    unsigned char h[44];
    std::memcpy(h, "RIFF", 4);
    putLe32(h + 4, static_cast<uint32_t>(36 + dataBytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe32(h + 16, 16);
    putLe16(h + 20, 1);
    putLe16(h + 22, static_cast<uint16_t>(_channels));
    putLe32(h + 24, static_cast<uint32_t>(_sampleRate));
    putLe32(h + 28, static_cast<uint32_t>(_sampleRate * _channels * 2));
    putLe16(h + 32, static_cast<uint16_t>(_channels * 2));
    putLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    putLe32(h + 40, static_cast<uint32_t>(dataBytes));
    std::FILE* file = _out.stream();
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file) == sizeof h;
}

bool WavWriter::append(const int16_t* samples, size_t frames) {
    if (!isOpen() || _failed || _full) return false;
    const size_t count = frames * static_cast<size_t>(_channels);
    const uint64_t bytesAfter = (_frames + frames) * static_cast<uint64_t>(_channels) * 2;
    if (bytesAfter > _mostDataBytes) {
        // Not a failure: what was recorded stays, and finish keeps it.
        logMessage("AUDIO: \"%s\" is full (a wave file holds at most 4 GiB); the rest of the mix is dropped",
                   _path.c_str());
        _full = true;
        return false;
    }
    // Little-endian on disk, as the machine is.
    if (std::fwrite(samples, sizeof(int16_t), count, _out.stream()) != count) {
        fail(std::strerror(errno));
        logMessage("AUDIO: cannot write \"%s\" (%s)", _path.c_str(), _failure.c_str());
        return false;
    }
    _frames += frames;
    return true;
}

bool WavWriter::finish() {
    if (!isOpen()) return false;
    // Each step's own reason: a failure of an earlier append keeps the one it had.
    if (!_failed && !writeHeader()) fail(std::strerror(errno));
    std::string why;
    if (!_failed && !_out.commit(&why)) fail(why);
    if (_failed) {
        logMessage("AUDIO: cannot finish \"%s\" (%s)", _path.c_str(), _failure.c_str());
        abandon();
    }
    return !_failed;
}

void WavWriter::abandon() {
    _out.abandon();
}

}  // namespace ge2d::platform
