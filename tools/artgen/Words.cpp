/*
 * Parses the word table line by line into a map from key to language to text, and looks texts up
 * in it. Parsing stops at the first bad line, and the rows before it stay in the result.
 */
#include "Words.h"

#include <cstdint>
#include <sstream>
#include <vector>

#include "Quoted.h"
#include "ToolCommand.h"
#include "core/util/Utf8.h"

namespace artgen {

std::string Words::text(const std::string& key, const std::string& language) const {
    auto row = texts.find(key);
    if (row == texts.end()) return "";
    auto cell = row->second.find(language);
    return cell == row->second.end() ? "" : cell->second;
}

bool parseWords(const std::string& text, const std::string& file, Words* out, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::map<std::string, int> keyLines;
    out->file = file;
    // Holds the line counter by reference, so each message names the line being read at that
    // moment.
    auto fail = [&](const std::string& why) {
        *error = toolcommand::fileLine(file, number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        // Blank lines and comments count too, so the number matches the file as an editor shows
        // it.
        ++number;
        const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
        if (!ge2d::isLegalUtf8String(&bytes, bytes + line.size()))
            return fail("it holds bytes that are not UTF-8");
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        size_t start = 0;
        while (true) {
            const size_t bar = line.find('|', start);
            // At the last field the bar is npos, and substr clamps the huge length to the rest of
            // the line.
            fields.push_back(line.substr(start, bar - start));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        // "key|a|b|" passes here with an empty fourth field and is refused below as a missing
        // text.
        if (fields.size() != 4 || fields[0].empty()) return fail("expected key|english|chinese|traditional");
        // A repeated key does not replace the first entry, so its line number is still there for
        // the message.
        const auto given = keyLines.emplace(fields[0], number);
        if (!given.second)
            return fail("key " + inQuotes(fields[0]) + " is given on line " +
                        std::to_string(given.first->second) + " too");
        for (int i = 0; i < 3; ++i) {
            if (fields[i + 1].empty()) return fail("a text is missing");
            out->texts[fields[0]][kLanguages[i]] = fields[i + 1];
        }
    }
    return true;
}

}  // namespace artgen
