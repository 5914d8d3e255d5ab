/*
 * Bounds and escapes outside text before it reaches a printed line. Single values are cut by
 * length here, while whole messages are split at their newlines and bounded line by line.
 */
#include "Quoted.h"

#include "ToolCommand.h"
#include "core/util/Utils.h"

namespace artgen {

namespace {

// Marks where `cut` bytes were cut off.
std::string cutMark(size_t cut) {
    return "[... " + std::to_string(cut) + " bytes cut ...]";
}

}  // namespace

std::string inQuotes(const std::string& text) {
    if (text.size() <= kMostQuoted) return ge2d::quotedEscaped(text);
    // Cut before escaping, so the mark counts bytes of the input: 250 bytes keep 200 and report 50
    // cut.
    return ge2d::quotedEscaped(text.substr(0, kMostQuoted)) + cutMark(text.size() - kMostQuoted);
}

std::string escaped(const std::string& text) {
    if (text.size() <= kMostQuoted) return ge2d::escapeUnprintable(text);
    return ge2d::escapeUnprintable(text.substr(0, kMostQuoted)) + cutMark(text.size() - kMostQuoted);
}

std::string printable(const std::string& message) {
    std::string out;
    for (size_t start = 0;;) {
        const size_t end = message.find('\n', start);
        out += toolcommand::boundedLine(
            message.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // The last piece gets no newline, so the message keeps exactly the newlines it came with.
        if (end == std::string::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

}  // namespace artgen
