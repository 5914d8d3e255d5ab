/*
 * Turns the manifest's text into settings and entries, and turns a patterned entry into the
 * concrete names it stands for. parseManifest cuts each line into words, passes them through the
 * small parsers above it, and stops at the first bad line with its number in the error. Before an
 * entry is stored, its name count is bounded and it is expanded once as a trial, so stored entries
 * are known to expand. expandEntry builds each combination of argument values and has formatName
 * put it into the pattern.
 */
#include "Manifest.h"

#include <cstdlib>
#include <sstream>

#include <set>

#include "Quoted.h"
#include "ToolCommand.h"

namespace artgen {

namespace {

const char* const kPlaces[] = {"common", "lang", "loose", "sheet", "font", "sound", "runtime"};

bool knownPlace(const std::string& place) {
    for (const char* p : kPlaces) {
        if (place == p) return true;
    }
    return false;
}

bool parseSize(const std::string& text, int* w, int* h) {
    // "-" leaves both numbers untouched, so an Entry keeps its default of 0 by 0.
    if (text == "-") return true;
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    char* end = nullptr;
    const long width = std::strtol(text.c_str(), &end, 10);
    // The first number must end exactly at the "x", which refuses "12px34". Base 10 matters:
    // "0x10" is read as width 0 and refused below, not as a hexadecimal number.
    if (end != text.c_str() + x) return false;
    const long height = std::strtol(text.c_str() + x + 1, &end, 10);
    // A missing height, as in "64x", reads as 0 and fails the lower bound. A number too big for
    // long is clamped by strtol and fails the upper one.
    if (*end != '\0' || width < 1 || height < 1 || width > 4096 || height > 4096) return false;
    *w = static_cast<int>(width);
    *h = static_cast<int>(height);
    return true;
}

// Empty parts are kept, so "a,,b" gives three parts and an empty text gives one empty part;
// callers can then refuse them.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        // With no separator left, the length wraps to a huge value and substr stops at the end of
        // the text.
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// "0-8" gives 0..8; "a|b" gives a and b; "5" gives 5.
bool parseValues(const std::string& text, std::vector<std::string>* out) {
    const size_t dash = text.find('-');
    // A dash in first place or a "|" anywhere means this is no range: "-5" is one plain value and
    // "a-b|c" is two. A lone "a-b" is taken as a range and refused, since "a" is no number.
    if (dash != std::string::npos && dash > 0 && text.find('|') == std::string::npos) {
        char* end = nullptr;
        const long low = std::strtol(text.c_str(), &end, 10);
        if (end != text.c_str() + dash) return false;
        const long high = std::strtol(text.c_str() + dash + 1, &end, 10);
        // The bounds are inclusive, so the widest range, such as "0-1000", gives 1001 values.
        if (*end != '\0' || high < low || high - low > 1000) return false;
        // Values are written afresh from the number, so leading zeros are lost: "00-03" gives 0,
        // 1, 2, 3.
        for (long v = low; v <= high; ++v) out->push_back(std::to_string(v));
        return true;
    }
    for (const std::string& v : split(text, '|')) {
        if (v.empty()) return false;
        out->push_back(v);
    }
    return true;
}

bool parseOption(const std::string& token, Entry* entry) {
    // The assignment yields true, which is also the result that says the option was understood.
    if (token == "nine") return entry->nine = true;
    if (token == "plain") return entry->plain = true;
    if (token == "loose") return entry->alsoLoose = true;
    if (token.rfind("lang=", 0) == 0) {
        entry->language = token.substr(5);
        return entry->language == "en" || entry->language == "zh" || entry->language == "zht";
    }
    if (token.rfind("with=", 0) == 0) {
        // Commas part the arguments and each gets its own list, in the pattern's order:
        // "with=0-2,a|b" gives {0,1,2} and {a,b}.
        for (const std::string& arg : split(token.substr(5), ',')) {
            entry->with.emplace_back();
            if (!parseValues(arg, &entry->with.back())) return false;
        }
        return true;
    }
    return false;
}

// What names an option on a line: "lang=" for "lang=en", the word itself for a flag.
std::string optionName(const std::string& token) {
    // The "=" stays in the name, so "lang=en" and "lang=zh" share "lang=" and the second counts as
    // a repeat, while a bare "lang" stays a different word.
    const size_t equals = token.find('=');
    return equals == std::string::npos ? token : token.substr(0, equals + 1);
}

// Whether the values of an entry's arguments, all mixed, make more names than a line may.
bool tooManyNames(const Entry& entry) {
    size_t names = 1;
    for (const std::vector<std::string>& values : entry.with) {
        // Dividing the limit keeps the product from overflowing. After 100 names, 1024 / 100
        // allows 10 more values: 10 make 1000 names, 11 would make 1100. `names` stays above 0
        // because parseValues accepts no empty list.
        if (values.size() > kMostNamesALine / names) return true;
        names *= values.size();
    }
    return false;
}

}  // namespace

// Results are added to *out as lines are read, so after a failure it still holds what the earlier
// lines gave.
bool parseManifest(const std::string& text, const std::string& file, Manifest* out, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::map<std::string, int> settingLines;
    out->file = file;
    auto fail = [&](const std::string& why) {
        *error = toolcommand::fileLine(file, number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // A "#" starts a comment wherever it stands, even inside a word, so no name or value can
        // contain one.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;) tokens.push_back(w);
        if (tokens.empty()) continue;
        if (tokens[0][0] == '@') {
            if (tokens.size() != 2) return fail("a setting is \"@name value\"");
            // One value a setting: the later replaced the earlier unsaid.
            const auto given = settingLines.emplace(tokens[0], number);
            if (!given.second)
                return fail(escaped(tokens[0]) + " is given on line " + std::to_string(given.first->second) +
                            " too");
            out->settings[tokens[0].substr(1)] = tokens[1];
            continue;
        }
        if (tokens.size() < 4) return fail("expected NAME PLACE SIZE SOURCE [OPTIONS]");
        Entry entry;
        entry.line = number;
        entry.name = tokens[0];
        entry.place = tokens[1];
        if (!knownPlace(entry.place)) return fail("unknown place " + inQuotes(entry.place));
        if (!parseSize(tokens[2], &entry.width, &entry.height))
            return fail("bad size " + inQuotes(tokens[2]));
        // Only the first colon divides; any later one stays in the variant. With no colon, substr
        // takes the whole word as the source.
        const size_t colon = tokens[3].find(':');
        entry.source = tokens[3].substr(0, colon);
        if (colon != std::string::npos) entry.variant = tokens[3].substr(colon + 1);
        // "tiles.svg:" drew the drawing without a variant, all of it hidden.
        if (colon != std::string::npos && entry.variant.empty())
            return fail("no variant after the \":\" of " + inQuotes(tokens[3]));
        std::set<std::string> given;
        for (size_t i = 4; i < tokens.size(); ++i) {
            // One value an option: the later replaced the earlier unsaid.
            if (!given.insert(optionName(tokens[i])).second)
                return fail(inQuotes(optionName(tokens[i])) + " is given twice on this line");
            if (!parseOption(tokens[i], &entry)) return fail("bad option " + inQuotes(tokens[i]));
        }
        // Each range is bounded, but three of them made a billion names.
        if (tooManyNames(entry))
            return fail("its with= values make more than " + std::to_string(kMostNamesALine) + " names");
        std::vector<Member> members;
        // The members are thrown away: this run only proves that the pattern and its values agree,
        // while the line number is still at hand. It must follow the name limit, because it builds
        // every name. `fail` may be given *error itself, since the new text is complete before it
        // is assigned.
        if (!expandEntry(entry, &members, error)) return fail(*error);
        out->entries.push_back(std::move(entry));
    }
    return true;
}

bool formatName(const std::string& pattern, const std::vector<std::string>& args, std::string* out) {
    out->clear();
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            *out += pattern[i];
            continue;
        }
        // A "%" at the very end has no conversion letter, so the pattern is refused.
        if (i + 1 >= pattern.size()) return false;
        const char c = pattern[++i];
        if (c == '%') {
            *out += '%';
        } else if (c == 'd' || c == 's') {
            if (next >= args.size()) return false;
            *out += args[next++];
        } else {
            return false;
        }
    }
    // Values left over are a mismatch as much as missing ones: "tile_%d" with {"3"} gives
    // "tile_3", but with {"3", "4"} it fails.
    return next == args.size();
}

bool expandEntry(const Entry& entry, std::vector<Member>* out, std::string* error) {
    out->clear();
    // One position per argument, counted up like an odometer. Each list must hold at least one
    // value, as its first is read without a check.
    std::vector<size_t> index(entry.with.size(), 0);
    while (true) {
        Member member;
        for (size_t a = 0; a < entry.with.size(); ++a) member.args.push_back(entry.with[a][index[a]]);
        if (!formatName(entry.name, member.args, &member.name)) {
            *error = inQuotes(entry.name) + " does not take " + std::to_string(entry.with.size()) + " values";
            return false;
        }
        out->push_back(std::move(member));
        // The last position steps first, and one that runs out returns to 0 and carries to the
        // left: {0,1} and {a,b} give 0a, 0b, 1a, 1b. When the carry leaves the first position, or
        // there are no arguments, `a` is 0 and all names are made.
        size_t a = entry.with.size();
        while (a > 0 && ++index[a - 1] == entry.with[a - 1].size()) index[--a] = 0;
        if (a == 0) return true;
    }
}

}  // namespace artgen
