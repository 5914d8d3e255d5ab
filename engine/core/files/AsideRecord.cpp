// The record of a set-aside in progress: its text, and the record a run holds locked.

#include "core/files/AsideRecord.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/KeptCopies.h"

namespace ge2d::files {

namespace {

// Each version's heading begins so; this version writes and reads only its own.
constexpr const char* kHeadingStem = "kolva set-aside ";
constexpr const char* kHeading = "kolva set-aside 2";

// The backslash is escaped too, so a decoder never mistakes one from the text for the start of an
// escape: a newline becomes \x0a, a backslash \x5c. Going through unsigned char keeps bytes from
// 0x80 up from comparing as negative.
std::string escaped(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f || c == '\\') {
            // Room for the backslash, the x, two digits and the terminating null.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Uppercase digits are refused: escaped() writes lowercase ones, and each text is to have a single
// accepted spelling.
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
        // The escape needs the characters up to i + 3, so one cut short at the end of the text is
        // refused before it is read.
        if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
        const int high = hexDigit(text[i + 2]), low = hexDigit(text[i + 3]);
        if (high < 0 || low < 0) return false;
        const unsigned char byte = static_cast<unsigned char>(high * 16 + low);
        // escaped() writes these bytes so and no others.
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') return false;
        *out += static_cast<char>(byte);
        // With the loop's own step this passes all four characters of the escape.
        i += 3;
    }
    return true;
}

// A whole decimal number of digits alone, at most `most`.
bool number(const std::string& text, uint64_t most, uint64_t* value) {
    // UINT64_MAX has 20 digits, so anything longer cannot fit. A leading zero is refused because
    // std::to_string writes none.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return false;
    uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests n * 10 + digit against the limit without computing it, so nothing overflows. With
        // most 25 and n 2, digit 5 gives (25 - 5) / 10 = 2 and passes, while digit 6 gives 1 and
        // is refused. The subtraction is unsigned, so most must be at least 9.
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

// A whole number with an optional minus sign, within int64_t.
bool signedNumber(const std::string& text, int64_t* value) {
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    // Holding the magnitude to INT64_MAX keeps the negation below from overflowing; INT64_MIN
    // itself is refused.
    if (!number(negative ? text.substr(1) : text, uint64_t(INT64_MAX), &magnitude)) return false;
    if (negative && magnitude == 0) return false;  // "-0" is written as "0"
    *value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

// Two numbers split by one space.
bool pair(const std::string& text, std::string* first, std::string* second) {
    // Splits at the first space only, so the second part may hold more: the copy line "10 5 7"
    // gives "10" and "5 7", which a second call splits again. A surplus space is then refused by
    // number().
    const size_t space = text.find(' ');
    if (space == std::string::npos) return false;
    *first = text.substr(0, space);
    *second = text.substr(space + 1);
    return true;
}

constexpr const char* kPrefix = ".kolva.aside-";

}  // namespace

// "saves/a.dat" gives "saves/.kolva.aside-a.dat". Staying in the same folder keeps the record on
// the file's own file system.
std::string asideRecordName(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? kPrefix + name
                                      : name.substr(0, slash + 1) + kPrefix + name.substr(slash + 1);
}

// Compares the stem without the version number, so take() can recognise a locked record of a
// version that decodeAsideRecord() refuses.
bool hasAsideHeading(const std::string& text) {
    return text.rfind(kHeadingStem, 0) == 0;
}

// The decoder reads the lines by position, so their order here is part of the format: a change
// must be made in both functions and given a new kHeading. Only the "at" and "told" lines are
// optional.
std::string encodeAsideRecord(const AsideRecord& record) {
    std::string text = std::string(kHeading) + "\n";
    text += "number " + std::to_string(record.number) + "\n";
    text += record.by.empty() ? std::string("by\n") : "by " + escaped(record.by) + "\n";
    text += "file " + std::to_string(record.file.device) + " " + std::to_string(record.file.inode) + "\n";
    text += "copy " + std::to_string(record.size) + " " + std::to_string(record.seconds) + " " +
            std::to_string(record.nanoseconds) + "\n";
    text += record.stays ? "ends stays\n" : "ends freed\n";
    // Cut before escaping, so no escape is split and the decoder can hold the unescaped bytes to
    // the same limit.
    if (!record.at.empty()) text += "at " + escaped(record.at.substr(0, kMostAsidePlaceBytes)) + "\n";
    text += "state " + escaped(record.state.substr(0, kMostAsideStateBytes)) + "\n";
    if (record.told) text += "told\n";
    return text;
}

// Fields gather in a local record that is moved out only at the end, so a refused text leaves
// *record as it was.
bool decodeAsideRecord(const std::string& text, AsideRecord* record, std::string* why) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Collects only lines ended by a newline; whatever follows the last newline leaves start short
    // of the text's size, which marks a truncated record.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start != text.size()) return refuse(why, "its last line is cut short");
    // Seven lines are required, and "at" and "told" may add two. The check also makes the fixed
    // indices 0 to 6 below valid.
    if (lines.size() < 7 || lines.size() > 9) return refuse(why, "it has not the lines of a record");
    if (lines[0] != kHeading) return refuse(why, "it has another heading");
    AsideRecord r;
    std::string rest, first, second;
    uint64_t value = 0;
    if (!field(lines[1], "number", &rest) || !number(rest, uint64_t(kMaxDamagedCopies), &value) || value == 0)
        return refuse(why, "its number is out of range");
    r.number = static_cast<int>(value);
    // An empty suffix is the bare line "by"; "by" followed by a space and nothing else is refused,
    // since the encoder does not write it.
    if (lines[2] != "by" && (!field(lines[2], "by", &rest) || rest.empty() || !unescaped(rest, &r.by)))
        return refuse(why, "its suffix is malformed");
    if (!field(lines[3], "file", &rest) || !pair(rest, &first, &second) ||
        !number(first, UINT64_MAX, &r.file.device) || !number(second, UINT64_MAX, &r.file.inode))
        return refuse(why, "its file is malformed");
    std::string size, time, seconds, nanoseconds;
    if (!field(lines[4], "copy", &rest) || !pair(rest, &size, &time) || !pair(time, &seconds, &nanoseconds) ||
        !number(size, UINT64_MAX, &r.size) || !signedNumber(seconds, &r.seconds) ||
        !number(nanoseconds, 999999999, &value))
        return refuse(why, "its copy is malformed");
    r.nanoseconds = static_cast<int64_t>(value);
    if (lines[5] != "ends freed" && lines[5] != "ends stays") return refuse(why, "its ending is malformed");
    r.stays = lines[5] == "ends stays";
    size_t next = 6;
    if (field(lines[next], "at", &rest)) {
        if (rest.empty() || !unescaped(rest, &r.at) || r.at.size() > kMostAsidePlaceBytes || r.at[0] != '/')
            return refuse(why, "its place is malformed");
        ++next;
    }
    // When "at" was the last of seven lines, next is already 7 here, so the bound is tested before
    // the line is read.
    if (next >= lines.size() || !field(lines[next], "state", &rest) || !unescaped(rest, &r.state) ||
        r.state.size() > kMostAsideStateBytes)
        return refuse(why, "its state is malformed");
    ++next;
    if (next < lines.size() && lines[next] == "told") {
        r.told = true;
        ++next;
    }
    // Catches lines left over, such as an eighth that is not "told" in a record without a place.
    if (next != lines.size()) return refuse(why, "it ends in a line of another shape");
    *record = std::move(r);
    return true;
}

namespace {

// Only a regular file of our own, of one name, can be a record this program wrote.
bool mayBeOurs(const struct stat& st, std::string* why) {
    if (!S_ISREG(st.st_mode)) {
        *why = S_ISDIR(st.st_mode)    ? "it is a folder"
               : S_ISFIFO(st.st_mode) ? "it is a named pipe"
               : S_ISSOCK(st.st_mode) ? "it is a socket"
               : S_ISLNK(st.st_mode)  ? "it is a symbolic link"
                                      : "it is a device";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = "it is another user's";
        return false;
    }
    if (st.st_nlink != 1) {
        *why = "it has another name too";
        return false;
    }
    return true;
}

// An empty suffix stands for the set's main file and always belongs; any other must be among the
// companions.
bool isSuffixOf(const std::string& by, const std::vector<std::string>& companions) {
    return by.empty() || std::find(companions.begin(), companions.end(), by) != companions.end();
}

}  // namespace

// Looks at the name, opens it, reads it, locks it, then checks that the name still leads to the
// same file. The descriptor is kept only for Stopped and Unreadable; every other result closes it.
// Anything held before is let go first, even when nothing is found.
HeldAside::Found HeldAside::take(const std::string& name, const std::vector<std::string>& companions,
                                 std::string* why) {
    release();
    const std::string recordName = asideRecordName(name);
    // A record its run replaced or removed between our open and our lock is looked at again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Looked at before it is opened: opening a device or a pipe may do something of its own.
        struct stat st {};
        // lstat does not follow a link, so a symbolic link at the name is judged itself and not by
        // what it leads to.
        if (::lstat(recordName.c_str(), &st) != 0) {
            if (errno == ENOENT) return Found::None;
            *why = std::strerror(errno);
            return Found::Stranger;
        }
        if (!mayBeOurs(st, why)) return Found::Stranger;
        // O_NOFOLLOW refuses a link put there since the look, and O_NONBLOCK keeps a pipe from
        // stalling the open. O_CLOEXEC matters for the lock: a descriptor inherited by a started
        // program would keep it held after this run closes its own.
        const int fd = ::open(recordName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) continue;  // removed since the look
        if (fd < 0) {
            *why = std::strerror(errno);
            return Found::Stranger;
        }
        // And again once open: the name may have been given to something else meanwhile.
        if (::fstat(fd, &st) != 0 || !mayBeOurs(st, why)) {
            ::close(fd);
            return Found::Stranger;
        }
        std::vector<unsigned char> bytes;
        // Read before locking because the text is needed to judge a record whose lock is refused;
        // flock does not stop reads. The text cannot go stale, as records are replaced by rename
        // and not rewritten in place.
        const FileRead read = readWholeOpen(fd, kMostAsideRecordBytes, &bytes);
        const std::string text(bytes.begin(), bytes.end());
        AsideRecord record;
        std::string unread;
        const bool readable = read.end == ReadEnd::Whole && decodeAsideRecord(text, &record, &unread);
        // LOCK_NB makes a held lock fail at once instead of waiting for the other run to end. An
        // error that noLocksHere() accepts goes on as if the lock were taken.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && !noLocksHere(errno)) {
            // Saved because close() may change errno.
            const int error = errno;
            ::close(fd);
            // A run of the program holds its record whole, whatever its version.
            if (error == EWOULDBLOCK && (readable || hasAsideHeading(text))) return Found::Live;
            *why = error == EWOULDBLOCK ? "a process that is not the program holds it locked"
                                        : std::strerror(error);
            return Found::Stranger;
        }
        // The lock belongs to the opened file, not to the name. If a run renamed a new record over
        // it before the lock was won, this one guards nothing, so device and inode are compared
        // and a mismatch starts another look.
        struct stat named {};
        if (::fstat(fd, &st) != 0 || ::lstat(recordName.c_str(), &named) != 0 || named.st_dev != st.st_dev ||
            named.st_ino != st.st_ino) {
            ::close(fd);
            continue;
        }
        // Only a record that could be decoded has a suffix to check; an unreadable one passes on
        // to be held.
        if (readable && !isSuffixOf(record.by, companions)) {
            ::close(fd);
            *why = "it is the record of another set of files";
            return Found::Stranger;
        }
        _fd = fd;
        _name = recordName;
        // _record is not filled in this case, so record() describes the found file only after
        // Stopped.
        if (!readable) {
            *why = read.end == ReadEnd::Whole ? unread : describeRead(read, kMostAsideRecordBytes);
            return Found::Unreadable;
        }
        _record = std::move(record);
        return Found::Stopped;
    }
    // Another run keeps replacing it: a live one.
    *why = "it keeps changing";
    return Found::Live;
}

// Made beside the record so that it can take the name by a rename within one folder. Nothing at
// the record's name changes yet.
bool HeldAside::write(const AsideRecord& record, Temporary* temp) {
    const std::string text = encodeAsideRecord(record);
    return temp->makeBeside(_name) && temp->fill(text.data(), text.size());
}

bool HeldAside::placeWritten(const AsideRecord& record, Temporary* temp, bool over) {
    if (over ? ::rename(temp->path().c_str(), _name.c_str()) != 0 : !renameUnlessTaken(temp->path(), _name)) {
        // Kept over discard(), whose own calls may change errno; place() reports a taken name to
        // its caller through it.
        const int error = errno;
        temp->discard();
        errno = error;
        return false;
    }
    // The old record, now nameless, goes with its descriptor.
    if (_fd >= 0) ::close(_fd);
    // The old descriptor is closed only once the new record has the name, and the new one comes
    // with its lock still on, so the name never shows another run an unlocked record.
    _fd = temp->placedStillLocked();
    _record = record;
    syncFolder(_name);
    return true;
}

// While unrecorded this succeeds without touching the disk, so callers need not tell the two cases
// apart.
bool HeldAside::put(const AsideRecord& record, bool over) {
    if (_unrecorded) {
        _record = record;
        return true;
    }
    Temporary temp;
    return write(record, &temp) && placeWritten(record, &temp, over);
}

bool HeldAside::place(const std::string& name, const AsideRecord& record) {
    release();
    _name = asideRecordName(name);
    return put(record, false);
}

// The flag is set after release(), which clears it.
void HeldAside::goUnrecorded(const AsideRecord& record) {
    release();
    _unrecorded = true;
    _record = record;
}

// Relies on _name from an earlier take() or place(), unless the set-aside is unrecorded.
bool HeldAside::rewrite(const AsideRecord& record) {
    return put(record, true);
}

void HeldAside::markTold(const std::function<void()>& tell) {
    // With nothing held, or the player already told, tell is not called at all.
    if (!held() || _record.told) return;
    AsideRecord told = _record;
    told.told = true;
    Temporary temp;
    const bool written = !_unrecorded && write(told, &temp);
    tell();
    // Set even when nothing was written, so this run does not tell twice.
    _record.told = true;
    // Where the told record cannot be placed, the next start tells again: better than a record it
    // cannot read.
    if (written) placeWritten(told, &temp, true);
}

// The unlink comes before release(), so the lock still keeps other runs from taking the record
// while it is being removed. An unrecorded set-aside has no descriptor and is simply let go.
void HeldAside::remove() {
    if (_fd >= 0) {
        // Only while its name still holds this record: never one another run placed since.
        struct stat mine {};
        struct stat named {};
        if (::fstat(_fd, &mine) == 0 && ::lstat(_name.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
            mine.st_ino == named.st_ino) {
            ::unlink(_name.c_str());
            syncFolder(_name);
        }
    }
    release();
}

// Closing the descriptor gives up the lock. _name and _record keep their values, so held() and not
// record() says whether a set-aside is in progress.
void HeldAside::release() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    _unrecorded = false;
}

}  // namespace ge2d::files
