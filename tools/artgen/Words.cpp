#include "Words.h"

#include <sstream>
#include <vector>

namespace artgen {

std::string Words::text(const std::string& key, const std::string& language) const {
    auto row = texts.find(key);
    if (row == texts.end()) return "";
    auto cell = row->second.find(language);
    return cell == row->second.end() ? "" : cell->second;
}

bool parseWords(const std::string& text, Words* out, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        size_t start = 0;
        while (true) {
            const size_t bar = line.find('|', start);
            fields.push_back(line.substr(start, bar - start));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        if (fields.size() != 4 || fields[0].empty()) {
            *error = "words:" + std::to_string(number) + ": expected key|english|chinese|traditional";
            return false;
        }
        if (out->texts.count(fields[0])) {
            *error = "words:" + std::to_string(number) + ": key \"" + fields[0] + "\" given twice";
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            if (fields[i + 1].empty()) {
                *error = "words:" + std::to_string(number) + ": a text is missing";
                return false;
            }
            out->texts[fields[0]][kLanguages[i]] = fields[i + 1];
        }
    }
    return true;
}

}  // namespace artgen
