#include "Quoted.h"

#include "core/util/Utils.h"

namespace artgen {

namespace {

// The longest mark of a cut: "[... ", twenty digits and " bytes cut ...]".
constexpr size_t kMostMark = 40;

// Marks where `cut` bytes were cut off.
std::string cutMark(size_t cut) {
    return "[... " + std::to_string(cut) + " bytes cut ...]";
}

}  // namespace

std::string inQuotes(const std::string& text) {
    if (text.size() <= kMostQuoted) return ge2d::quotedEscaped(text);
    return ge2d::quotedEscaped(text.substr(0, kMostQuoted)) + cutMark(text.size() - kMostQuoted);
}

std::string escaped(const std::string& text) {
    if (text.size() <= kMostQuoted) return ge2d::escapeUnprintable(text);
    return ge2d::escapeUnprintable(text.substr(0, kMostQuoted)) + cutMark(text.size() - kMostQuoted);
}

std::string printable(const std::string& message) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t end = message.find('\n', start);
        std::string line = ge2d::escapeBytes(
            message.substr(start, end == std::string::npos ? std::string::npos : end - start),
            [](unsigned char c) { return c < 0x20 || c >= 0x7f; }, "\\x");
        if (line.size() > kMostLine) {
            // Its start (the file, its line) and its end (the cause) around the mark.
            const size_t head = kMostLine / 2, tail = kMostLine - head - kMostMark;
            line =
                line.substr(0, head) + cutMark(line.size() - head - tail) + line.substr(line.size() - tail);
        }
        out += line;
        if (end == std::string::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

}  // namespace artgen
