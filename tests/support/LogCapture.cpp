/*
 * Keeps one process-wide list of log lines behind one mutex, filled by the forwarder that a living
 * capture installs and read by static calls that need no instance.
 */
#include "LogCapture.h"

#include <mutex>

#include "core/base/Log.h"

namespace ge2d::test {

namespace {

std::mutex& mutex() {
    static std::mutex m;
    return m;
}

std::vector<std::string>& captured() {
    static std::vector<std::string> lines;
    return lines;
}

void collect(const char* line) {
    std::lock_guard<std::mutex> lock(mutex());
    captured().emplace_back(line);
}

}  // namespace

LogCapture::LogCapture() {
    clear();
    setLogForwarder(&collect);
}

LogCapture::~LogCapture() {
    setLogForwarder(nullptr);
}

std::vector<std::string> LogCapture::lines() {
    std::lock_guard<std::mutex> lock(mutex());
    // The copy is made before the lock is released, so a caller can walk it while other threads go
    // on logging.
    return captured();
}

size_t LogCapture::size() {
    std::lock_guard<std::mutex> lock(mutex());
    return captured().size();
}

size_t LogCapture::count(const std::string& needle) {
    std::lock_guard<std::mutex> lock(mutex());
    size_t n = 0;
    for (const std::string& line : captured()) n += line.find(needle) != std::string::npos;
    return n;
}

size_t LogCapture::countStartingWith(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex());
    size_t n = 0;
    // A line shorter than the prefix compares as unequal here, so it needs no length check of its
    // own.
    for (const std::string& line : captured()) n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(mutex());
    captured().clear();
}

}  // namespace ge2d::test
