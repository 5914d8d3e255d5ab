/*
 * Turns a tool's argument list into checked values, and its results into bounded lines and files.
 * A tool with several commands asks command() first, then parse() fills a Parsed with raw text,
 * and wholeNumber() and size() convert that text when the tool asks for it. Problems with
 * arguments end in usageError() and failed work in fail(); both cut the line through boundedLine()
 * and hand back the exit status, so a caller can say the line and return in one step. File helpers
 * report their reason in a string instead, except writeOutputs(), which makes folders, clears
 * leftovers, writes, and says its own failure.
 */
#include "ToolCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/util/Utf8.h"
#include "core/util/Utils.h"

namespace toolcommand {

namespace {

const Option* find(const std::vector<Option>& options, const std::string& name) {
    // Only the exact name matches, dashes included, so a shortened option such as "--si" for
    // "--size" is unknown.
    for (const Option& option : options)
        if (name == option.name) return &option;
    return nullptr;
}

// A whole decimal number: digits, a minus sign allowed before them, nothing else.
bool parseWhole(const std::string& text, long* out) {
    // The comparison counts as 1 when a minus sign leads: "-42" has size 3 and 2 digits. Empty
    // text and a lone "-" both come to 0 and are refused below.
    const size_t digits = text.size() - (!text.empty() && text[0] == '-');
    // Eighteen digits stay below 10^18, which a 64-bit long holds, so strtol cannot overflow there
    // and its error state needs no check.
    if (digits == 0 || digits > 18) return false;
    for (size_t i = text.size() - digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    *out = std::strtol(text.c_str(), nullptr, 10);
    return true;
}

// Whether the last part of a path is a file name: not empty, "." or "..".
bool namesFile(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name is taken whole.
    // "out/" leaves an empty last part.
    const std::string last = path.substr(path.rfind('/') + 1);
    return !last.empty() && last != "." && last != "..";
}

bool isUnprintable(unsigned char c) {
    return c < 0x20 || c >= 0x7f;
}

// Where an escape "\xNN" that `at` falls inside starts; `at` itself when it falls in none.
size_t escapeStartBefore(const std::string& line, size_t at) {
    // An escape is four bytes long, so a position inside one lies 1 to 3 bytes after its
    // backslash.
    for (size_t back = 1; back <= 3 && back <= at; ++back)
        if (line.compare(at - back, 2, "\\x") == 0) return at - back;
    return at;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string Parsed::get(const std::string& option, const std::string& fallback) const {
    // A flag that was given is stored as "", so the fallback stands only for an option that is
    // absent.
    const auto it = values.find(option);
    return it == values.end() ? fallback : it->second;
}

// Both pointers are kept as they are, so the strings must outlive the Tool, as literals do.
Tool::Tool(const char* name, const char* usage) : _name(name), _usage(usage) {
    ge2d::setProgramName(name);
}

std::string Tool::module() const {
    std::string module = _name;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : module) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return module;
}

int Tool::parse(int argc, const char* const* argv, int first, const std::vector<Option>& options,
                const std::vector<Word>& words, Parsed* out) const {
    for (int i = first; i < argc; ++i) {
        const std::string word = argv[i];
        // A lone "-" and an empty argument count as words; the empty one is refused after the
        // loop. Anything longer with a leading dash is an option, so "-5" cannot be given as a
        // word.
        if (word.size() < 2 || word[0] != '-') {
            out->words.push_back(word);
            continue;
        }
        // Only the first "=" splits, so "--a=b=c" gives the value "b=c". With no "=" substr takes
        // the whole word as the name.
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        // Help is answered as soon as the loop reaches it, before words are counted, so it works
        // with required words missing; an option error further left is still reported first.
        if (name == "-h" || name == "--help") {
            if (equals != std::string::npos) return usageError(name + " takes no value");
            std::fputs(_usage, stdout);
            return kDone;
        }
        const Option* option = find(options, name);
        if (!option) return usageError("unknown option " + ge2d::quotedEscaped(name));
        if (out->has(name)) return usageError(name + " is given twice");
        if (!option->value) {
            if (equals != std::string::npos) return usageError(name + " takes no value");
            out->values[name] = "";
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like, which lets "--low -5" pass a
            // negative number. Advancing i keeps it from being read again as an option.
            value = argv[++i];
        } else {
            return usageError(name + " needs a value (" + option->value + ")");
        }
        if (value.empty()) return usageError(name + " needs a value (" + option->value + "), got \"\"");
        if (option->kind == Kind::Output && !namesFile(value))
            return usageError(name + " needs a file name (" + option->value + "), got " +
                              ge2d::quotedEscaped(value));
        out->values[name] = value;
    }
    for (size_t i = 0; i < out->words.size(); ++i) {
        // This test comes first because the ones below index `words` with the same i.
        if (i >= words.size()) return usageError("unexpected word " + ge2d::quotedEscaped(out->words[i]));
        if (out->words[i].empty()) return usageError(std::string(words[i].name) + " is an empty word");
        if (words[i].kind == Kind::Output && !namesFile(out->words[i]))
            return usageError(std::string(words[i].name) + " needs a file name, got " +
                              ge2d::quotedEscaped(out->words[i]));
    }
    // The loop has ruled out surplus words, so the count given is also the index of the first word
    // missing.
    if (out->words.size() < words.size())
        return usageError(std::string(words[out->words.size()].name) + " is missing");
    return kGoOn;
}

int Tool::command(int argc, const char* const* argv, const std::vector<const char*>& names,
                  size_t* which) const {
    if (argc < 2) return usageError("no command");
    const std::string word = argv[1];
    // --help, or an option where the command belongs: the parser answers it, as it answers
    // one after the command.
    if (word.size() >= 2 && word[0] == '-') {
        Parsed none;
        // An argc of 2 limits the parser to argv[1]. With no options to match, a dashed word is
        // either help or an error, so kGoOn never comes back and *which stays unset.
        return parse(2, argv, 1, {}, {}, &none);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (word != names[i]) continue;
        *which = i;
        return kGoOn;
    }
    return usageError("unknown command " + ge2d::quotedEscaped(word));
}

std::string boundedLine(const std::string& message) {
    // Escaping comes before measuring, since one byte can grow to four.
    const std::string line = ge2d::escapeBytes(message, isUnprintable, "\\x");
    if (line.size() <= kMostLineBytes) return line;
    // The mark's own length depends on the count it says: room is kept for the largest.
    const size_t room = kMostLineBytes - std::string("[...  bytes cut ...]").size() - 20;
    // The mark's fixed text is 20 bytes and a 64-bit count has at most 20 digits, so room is 1024
    // - 20 - 20 = 984, 492 for each end. The head moves back to before an escape it would split.
    const size_t head = escapeStartBefore(line, room / 2);
    size_t tail = line.size() - (room - room / 2);
    const size_t inside = escapeStartBefore(line, tail);
    // The tail moves forward past a split escape, so both adjustments only shorten the line. For
    // 2000 bytes the tail starts at 1508; an escape starting at 1506 moves it to 1510.
    if (inside != tail) tail = inside + 4;
    return line.substr(0, head) + "[... " + std::to_string(tail - head) + " bytes cut ...]" +
           line.substr(tail);
}

int Tool::usageError(const std::string& message) const {
    // The pointer to --help goes last, where a cut in the middle of a long message leaves it
    // standing.
    ge2d::tellUser(boundedLine(message + "; " + _name + " --help lists the options"));
    return kUsage;
}

int Tool::fail(const std::string& message) const {
    ge2d::tellUser(boundedLine(message));
    return kFailed;
}

void Tool::say(const std::string& message) const {
    std::printf("%s: %s\n", _name, boundedLine(message).c_str());
}

int Tool::cannotWrite(const std::string& path, const std::string& why) const {
    return fail("cannot write " + ge2d::quotedEscaped(path) + " (" + why + ")");
}

int Tool::cannotRead(const std::string& path, const std::string& why) const {
    return fail("cannot read " + ge2d::quotedEscaped(path) + " (" + why + ")");
}

bool Tool::wholeNumber(const Parsed& parsed, const char* option, long low, long high, long* out,
                       int* status) const {
    // An absent option reads as "", which is no number and ends in the usage error; a tool with an
    // optional number checks has() first.
    const std::string text = parsed.get(option);
    long value = 0;
    if (parseWhole(text, &value) && value >= low && value <= high) {
        *out = value;
        return true;
    }
    *status = usageError(std::string(option) + " needs a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", got " + ge2d::quotedEscaped(text));
    return false;
}

bool Tool::size(const Parsed& parsed, const char* option, int most, int* width, int* height,
                int* status) const {
    const std::string text = parsed.get(option);
    // The split is at the first "x": "3x4x5" leaves "4x5" as the height, which is refused as no
    // whole number.
    const size_t x = text.find('x');
    long w = 0, h = 0;
    if (x != std::string::npos && parseWhole(text.substr(0, x), &w) && parseWhole(text.substr(x + 1), &h) &&
        w >= 1 && h >= 1 && w <= most && h <= most) {
        *width = static_cast<int>(w);
        *height = static_cast<int>(h);
        return true;
    }
    *status = usageError(std::string(option) + " needs WIDTHxHEIGHT, each from 1 to " + std::to_string(most) +
                         ", got " + ge2d::quotedEscaped(text));
    return false;
}

bool readFile(const std::string& path, size_t most, std::string* out, std::string* why) {
    std::vector<unsigned char> bytes;
    const ge2d::files::FileRead read = ge2d::files::readWholeBounded(path, most, &bytes);
    switch (read.end) {
        case ge2d::files::ReadEnd::Whole:
            if (bytes.empty()) {
                *why = "it is empty";
                return false;
            }
            out->assign(bytes.begin(), bytes.end());
            return true;
        case ge2d::files::ReadEnd::Missing:
            *why = std::strerror(ENOENT);
            return false;
        // The second look at the path only chooses the wording; the read has already been refused.
        case ge2d::files::ReadEnd::NotRegular:
            *why = isFolder(path) ? "it is a folder" : "it is not a regular file";
            return false;
        case ge2d::files::ReadEnd::Longer:
            *why = "it is larger than " + std::to_string(most) + " bytes";
            return false;
        case ge2d::files::ReadEnd::Failed:
            // Only this case leaves the switch, as the one whose cause is in read.error.
            break;
    }
    *why = std::strerror(read.error);
    return false;
}

std::string fileLine(const std::string& file, int line) {
    return ge2d::quotedEscaped(file) + " line " + std::to_string(line);
}

bool isPlainFileName(const std::string& name, std::string* why) {
    // The checks below stop at the first reason that fits, so "../a" is reported for its slash and
    // not its dot. *why is left alone when the name passes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    if (name.empty())
        *why = "it is empty";
    else if (name.find('/') != std::string::npos)
        *why = "it holds a \"/\"";
    else if (name[0] == '.')
        *why = "it starts with \".\"";
    else if (name.find('\0') != std::string::npos)
        *why = "it holds a NUL byte";
    else if (!ge2d::isLegalUtf8String(&bytes, bytes + name.size()))
        *why = "it holds bytes that are not UTF-8";
    else
        return true;
    return false;
}

bool makeOutputFolder(const std::string& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A path that exists but is no folder is turned into an error here, even if the call above
    // reported none. An error already set is kept.
    if (!ec && !isFolder(folder)) ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec) return true;
    *error = "cannot make " + ge2d::quotedEscaped(folder) + " (" + ec.message() + ")";
    return false;
}

bool makeFolderOf(const std::string& path, std::string* error) {
    // "a/b.png" gives "a". For "/name" the slash is at 0, and the minimum length of 1 below keeps
    // "/" instead of an empty folder name.
    const size_t slash = path.rfind('/');
    // A bare name goes into the working folder, which is there; "/name" into the root.
    return slash == std::string::npos || makeOutputFolder(path.substr(0, std::max<size_t>(slash, 1)), error);
}

void removeKilledRunsTemporaries(const char* module, const std::vector<std::string>& paths) {
    // The set has each folder cleared once, however many outputs share it.
    std::set<std::string> folders;
    for (const std::string& path : paths) folders.insert(ge2d::files::folderOf(path));
    for (const std::string& folder : folders)
        ge2d::files::removeDeadTemporaries(folder, module, ge2d::files::FolderOf::player);
}

bool writeOutputs(const Tool& tool, const std::vector<std::pair<std::string, std::string>>& outputs) {
    std::string failed, why;
    std::vector<std::string> paths;
    for (const auto& output : outputs) {
        std::string error;
        // Every folder is made before any file is written, so a folder that fails leaves no
        // outputs behind, though folders made before it remain. The status from fail() is dropped
        // by the comma and false returned.
        if (!makeFolderOf(output.first, &error)) return tool.fail(error), false;
        paths.push_back(output.first);
    }
    // This comes after the folders exist and before the new files are written.
    removeKilledRunsTemporaries(tool.module().c_str(), paths);
    if (ge2d::files::writeFilesTogether(outputs, 0644, &failed, &why)) return true;
    tool.cannotWrite(failed, why);
    return false;
}

}  // namespace toolcommand
