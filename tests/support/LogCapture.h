#pragma once
// The engine's log lines, collected while a capture lives: one capture at a time, lines from
// any thread, each as logged (newline included). Lines are kept for the whole process, so the
// static readers work from a fixture's helpers as well as through an instance.

#include <cstddef>
#include <string>
#include <vector>

namespace ge2d::test {

class LogCapture {
public:
    // Forgets the lines of an earlier capture and starts collecting.
    LogCapture();
    // Stops collecting; the lines stay readable until the next capture starts.
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines so far, in order.
    static std::vector<std::string> lines();
    static size_t size();
    // Lines that hold `needle` anywhere.
    static size_t count(const std::string& needle);
    // Lines that start with `prefix`.
    static size_t countStartingWith(const std::string& prefix);
    static bool has(const std::string& needle) { return count(needle) > 0; }
    static bool contains(const std::string& needle) { return has(needle); }
    static void clear();
};

}  // namespace ge2d::test
