// The record of a set-aside in progress: its text, and the record a run holds locked.

#include "core/files/AsideRecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/KeptCopies.h"

namespace ge2d::files {

namespace {

constexpr const char* kHeading = "kolva set-aside 1";

std::string escaped(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f || c == '\\') {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The bytes escaped() wrote; false for anything it would not write.
bool unescaped(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x7f) return false;
        if (c != '\\') {
            *out += static_cast<char>(c);
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
        const int high = hexDigit(text[i + 2]), low = hexDigit(text[i + 3]);
        if (high < 0 || low < 0) return false;
        const unsigned char byte = static_cast<unsigned char>(high * 16 + low);
        // escaped() writes these bytes so and no others.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') return false;
        *out += static_cast<char>(byte);
        i += 3;
    }
    return true;
}

// A whole decimal number of digits alone, at most `most`.
bool number(const std::string& text, uint64_t most, uint64_t* value) {
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
    uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (n > (most - digit) / 10) return false;
        n = n * 10 + digit;
    }
    *value = n;
    return true;
}

// The rest of `line` after `key` and a space; false when it does not begin so.
bool field(const std::string& line, const char* key, std::string* rest) {
    const std::string head = std::string(key) + " ";
    if (line.rfind(head, 0) != 0) return false;
    *rest = line.substr(head.size());
    return true;
}

bool refuse(std::string* why, const char* what) {
    *why = what;
    return false;
}

}  // namespace

std::string asideRecordName(const std::string& path) {
    return path + ".aside";
}

std::string encodeAsideRecord(const AsideRecord& record) {
    std::string text = std::string(kHeading) + "\n";
    text += "number " + std::to_string(record.number) + "\n";
    text += record.by.empty() ? std::string("by\n") : "by " + escaped(record.by) + "\n";
    text += "file " + std::to_string(record.device) + " " + std::to_string(record.inode) + "\n";
    text += record.stays ? "ends stays\n" : "ends freed\n";
    text += "state " + escaped(record.state.substr(0, kMostAsideStateBytes)) + "\n";
    if (record.told) text += kAsideToldLine;
    return text;
}

bool decodeAsideRecord(const std::string& text, AsideRecord* record, std::string* why) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start != text.size()) return refuse(why, "its last line is cut short");
    if (lines.size() < 6 || lines.size() > 7) return refuse(why, "it has not the lines of a record");
    if (lines[0] != kHeading) return refuse(why, "it has another heading");
    AsideRecord r;
    std::string rest;
    uint64_t value = 0;
    if (!field(lines[1], "number", &rest) || !number(rest, uint64_t(kMaxDamagedCopies), &value) || value == 0)
        return refuse(why, "its number is out of range");
    r.number = static_cast<int>(value);
    if (lines[2] != "by" && (!field(lines[2], "by", &rest) || rest.empty() || !unescaped(rest, &r.by)))
        return refuse(why, "its suffix is malformed");
    std::string file;
    const size_t space = field(lines[3], "file", &file) ? file.find(' ') : std::string::npos;
    if (space == std::string::npos || !number(file.substr(0, space), UINT64_MAX, &r.device) ||
        !number(file.substr(space + 1), UINT64_MAX, &r.inode))
        return refuse(why, "its file is malformed");
    if (lines[4] != "ends freed" && lines[4] != "ends stays") return refuse(why, "its ending is malformed");
    r.stays = lines[4] == "ends stays";
    if (!field(lines[5], "state", &rest) || !unescaped(rest, &r.state) ||
        r.state.size() > kMostAsideStateBytes)
        return refuse(why, "its state is malformed");
    if (lines.size() == 7) {
        if (lines[6] + "\n" != kAsideToldLine) return refuse(why, "it ends in a line of another shape");
        r.told = true;
    }
    *record = std::move(r);
    return true;
}

HeldAside::Found HeldAside::take(const std::string& path, const std::vector<std::string>& companions) {
    release();
    const std::string name = asideRecordName(path);
    // A record its run removed between our open and our lock is gone: looked at again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT ? Found::None : Found::Foreign;
        struct stat st {};
        // Only a file of our own, of one name, can be a record this program wrote.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
            ::close(fd);
            errno = EEXIST;
            return Found::Foreign;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && !noLocksHere(errno)) {
            const bool live = errno == EWOULDBLOCK;
            ::close(fd);
            if (live) return Found::Live;
            errno = EEXIST;
            return Found::Foreign;
        }
        struct stat named {};
        if (::fstat(fd, &st) != 0 || ::lstat(name.c_str(), &named) != 0 || named.st_dev != st.st_dev ||
            named.st_ino != st.st_ino) {
            ::close(fd);
            continue;
        }
        std::vector<unsigned char> bytes;
        const FileRead read = readWholeOpen(fd, kMostAsideRecordBytes, &bytes);
        std::string why;
        AsideRecord record;
        if (read.end != ReadEnd::Whole ||
            !decodeAsideRecord(std::string(bytes.begin(), bytes.end()), &record, &why) ||
            (!record.by.empty() &&
             std::find(companions.begin(), companions.end(), record.by) == companions.end())) {
            ::close(fd);
            errno = EEXIST;
            return Found::Foreign;
        }
        _fd = fd;
        _name = name;
        _record = std::move(record);
        return Found::Stopped;
    }
    return Found::None;
}

bool HeldAside::put(const AsideRecord& record, bool over) {
    Temporary temp;
    const std::string text = encodeAsideRecord(record);
    if (!temp.makeBeside(_name) || !temp.fill(text.data(), text.size())) return false;
    if (over ? ::rename(temp.path().c_str(), _name.c_str()) != 0 : !renameUnlessTaken(temp.path(), _name)) {
        const int error = errno;
        temp.discard();
        errno = error;
        return false;
    }
    // The old record, now nameless, goes with its descriptor.
    if (_fd >= 0) ::close(_fd);
    _fd = temp.placedStillLocked();
    _record = record;
    syncFolder(_name);
    return true;
}

bool HeldAside::place(const std::string& path, const AsideRecord& record) {
    release();
    _name = asideRecordName(path);
    return put(record, false);
}

bool HeldAside::rewrite(const AsideRecord& record) {
    return put(record, true);
}

void HeldAside::markTold() {
    if (_fd < 0 || _record.told) return;
    _record.told = true;
    const std::string line = kAsideToldLine;
    if (::lseek(_fd, 0, SEEK_END) >= 0 && writeAll(_fd, line.data(), line.size())) ::fdatasync(_fd);
}

void HeldAside::remove() {
    if (_fd < 0) return;
    ::unlink(_name.c_str());
    syncFolder(_name);
    release();
}

void HeldAside::release() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
}

}  // namespace ge2d::files
