#pragma once
// Writes 16-bit PCM as a RIFF wave file, a block at a time. The samples go to a unique
// temporary beside the path (files::OutputFile) and the finished file is renamed into place,
// so a run that dies leaves no half file under the real name, and nothing is written through,
// or renamed over, a link, a pipe or a device.

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/files/FileWrite.h"

namespace ge2d::platform {

class WavWriter {
public:
    // The data a wave file's 32-bit sizes can count.
    static constexpr uint64_t kMostDataBytes = 0xFFFFFFFFull - 36;

    // `mostDataBytes`: where the recording stops (tests give a small one).
    explicit WavWriter(uint64_t mostDataBytes = kMostDataBytes) : _mostDataBytes(mostDataBytes) {}
    ~WavWriter();

    // False (logged) when the file cannot be made, or when anything but a regular file is at
    // the path (files::mayWriteAt: a link, a folder, a pipe, a device), refused before any
    // of the run is recorded.
    bool open(const std::string& path, int channels, int sampleRate);
    // Appends interleaved frames; false (logged once) when the disk refuses, or when the file
    // is full: the frames that no longer fit are dropped, and what was recorded is kept.
    bool append(const int16_t* samples, size_t frames);
    // Writes the sizes, flushes and renames; the real result. A failure removes the temporary
    // and leaves whatever held the real name as it was.
    bool finish();
    bool isOpen() const { return _out.stream() != nullptr; }
    // Why the last open, append or finish failed (mayWriteAt's or strerror's words); empty
    // when none did.
    const std::string& failure() const { return _failure; }
    uint64_t framesWritten() const { return _frames; }

private:
    bool writeHeader();
    void abandon();
    void fail(const std::string& why);

    files::OutputFile _out;
    std::string _path;
    int _channels = 0;
    int _sampleRate = 0;
    uint64_t _mostDataBytes;
    uint64_t _frames = 0;
    bool _full = false;
    bool _failed = false;
    std::string _failure;
};

}  // namespace ge2d::platform
