#include "core/files/PreferenceStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sstream>

#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/KeptCopies.h"
#include "core/util/Utils.h"

namespace ge2d {

namespace {

// Version 1 files end wherever their last line ends, so one cut after a line end reads as
// whole; version 2 closes with "end <count of values>", so a cut anywhere shows.
constexpr const char* kHeaderV1 = "kolva-preferences 1";
constexpr const char* kHeaderV2 = "kolva-preferences 2";
constexpr const char* kClosing = "end ";

bool isControl(unsigned char c) {
    return c < ' ' || c == 0x7f;
}

bool needsEscape(unsigned char c) {
    return c == '%' || c == ' ' || isControl(c);
}

bool holdsControl(const std::string& s) {
    for (unsigned char c : s) {
        if (isControl(c)) return true;
    }
    return false;
}

std::string escape(const std::string& s) {
    return escapeBytes(s, needsEscape, "%", true);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool unhexPair(const char* p, unsigned char* out) {
    int hi = hexDigit(p[0]), lo = hexDigit(p[1]);
    if (hi < 0 || lo < 0) return false;
    *out = static_cast<unsigned char>(hi * 16 + lo);
    return true;
}

bool unescape(const std::string& s, std::string* out) {
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            *out += s[i];
            continue;
        }
        unsigned char c;
        if (i + 2 >= s.size() || !unhexPair(s.data() + i + 1, &c)) return false;
        *out += static_cast<char>(c);
        i += 2;
    }
    return true;
}

template <typename T>
std::string numberText(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

template <typename T>
bool parseNumber(const std::string& s, T* out) {
    const char* end = s.data() + s.size();
    std::from_chars_result r;
    if constexpr (std::is_floating_point_v<T>) {
        r = std::from_chars(s.data(), end, *out, std::chars_format::general);
    } else {
        r = std::from_chars(s.data(), end, *out);
    }
    return !s.empty() && r.ec == std::errc() && r.ptr == end;
}

std::string valueText(const PreferenceStore::Item& item, char* type) {
    switch (item.index()) {
        case 0:
            *type = 'b';
            return std::get<bool>(item) ? "1" : "0";
        case 1:
            *type = 'i';
            return numberText(std::get<int32_t>(item));
        case 2:
            *type = 'f';
            return numberText(std::get<float>(item));
        case 3:
            *type = 'd';
            return numberText(std::get<double>(item));
        case 4:
            *type = 's';
            return escape(std::get<std::string>(item));
        default: {
            *type = 'x';
            std::string hex;
            for (unsigned char c : std::get<PreferenceStore::Bytes>(item)) appendHex(&hex, c, true);
            return hex;
        }
    }
}

bool parseValue(char type, const std::string& text, PreferenceStore::Item* item) {
    switch (type) {
        case 'b':
            if (text != "0" && text != "1") return false;
            *item = text == "1";
            return true;
        case 'i': {
            int32_t v;
            return parseNumber(text, &v) && (*item = v, true);
        }
        case 'f': {
            float v;
            return parseNumber(text, &v) && (*item = v, true);
        }
        case 'd': {
            double v;
            return parseNumber(text, &v) && (*item = v, true);
        }
        case 's': {
            std::string v;
            return unescape(text, &v) && (*item = std::move(v), true);
        }
        case 'x': {
            if (text.size() % 2) return false;
            PreferenceStore::Bytes v(text.size() / 2);
            for (size_t i = 0; i < v.size(); ++i) {
                if (!unhexPair(text.data() + 2 * i, &v[i])) return false;
            }
            *item = std::move(v);
            return true;
        }
        default:
            return false;
    }
}

// "<type> <key> <value>"; a key never holds a control byte (no caller can set one).
bool parseLine(const std::string& line, std::string* key, PreferenceStore::Item* item) {
    if (line.size() < 3 || line[1] != ' ') return false;
    size_t space = line.find(' ', 2);
    if (space == std::string::npos) return false;
    return unescape(line.substr(2, space - 2), key) && !holdsControl(*key) &&
           parseValue(line[0], line.substr(space + 1), item);
}

// "kolva-preferences N" for a version N above this build's.
bool isNewerHeader(const std::string& line) {
    const std::string prefix = "kolva-preferences ";
    if (line.compare(0, prefix.size(), prefix) != 0) return false;
    int version = 0;
    const char* end = line.data() + line.size();
    const auto r = std::from_chars(line.data() + prefix.size(), end, version);
    return r.ec == std::errc() && r.ptr == end && line[prefix.size()] != '0' && version > 2;
}

constexpr const char* kWhenHeld = files::kPreferencesNotKept;

// What load says of a file it read in part.
std::string damageText(int bad, PreferenceStore::Ending ending, size_t read) {
    std::string what =
        bad > 0 ? "skipped " + std::to_string(bad) + (bad == 1 ? " malformed line" : " malformed lines") : "";
    std::string end;
    switch (ending) {
        case PreferenceStore::Ending::CutShort:
            end = "its last line cut short";
            break;
        case PreferenceStore::Ending::Unclosed:
            end = "its end missing";
            break;
        case PreferenceStore::Ending::Miscounted:
            end = "its count of values wrong";
            break;
        case PreferenceStore::Ending::TooLong:
            end = "longer than the " + std::to_string(files::kMostPreferenceBytes) + " bytes read of it";
            break;
        case PreferenceStore::Ending::Whole:
            break;
    }
    if (!end.empty()) what += (bad > 0 ? ", " : "") + end;
    return what + "; " + std::to_string(read) + (read == 1 ? " value read" : " values read");
}

}  // namespace

struct PreferenceStore::File {
    File(std::string p, files::OwnFiles& own) : path(std::move(p)), target(path), ownFiles(own) {}
    const std::string path;
    std::string target;  // where it was last read or written: a link's target (guarded by mutex)
    // Outlives the store; a snapshot written after the store's end (closed) does not ask it.
    files::OwnFiles& ownFiles;
    std::mutex mutex;                  // one write at a time
    std::atomic<uint64_t> written{0};  // the newest change the file holds
    bool closed = false;               // the store is gone (guarded by mutex)
    bool held = false;                 // a damaged file no copy of which could be kept stays
};

PreferenceStore::PreferenceStore(std::string path, files::OwnFiles& ownFiles)
    : _file(std::make_shared<File>(std::move(path), ownFiles)), _ownFiles(ownFiles) {}

PreferenceStore::~PreferenceStore() {
    // A snapshot still on its way would write values its owner has moved past.
    std::lock_guard<std::mutex> lock(_file->mutex);
    _file->closed = true;
}

const std::string& PreferenceStore::path() const {
    return _file->path;
}

std::string PreferenceStore::encode(const Items& items) {
    std::string out = std::string(kHeaderV2) + "\n";
    for (const auto& [key, item] : items) {
        char type = 0;
        std::string value = valueText(item, &type);
        out += type;
        out += ' ';
        out += escape(key);
        out += ' ';
        out += value;
        out += '\n';
    }
    return out + kClosing + std::to_string(items.size()) + "\n";
}

int PreferenceStore::decode(const std::string& text, Items* items, Ending* ending) {
    items->clear();
    // Every line the store writes ends with its newline: text after the last one is a line
    // cut short, whose value may still parse but is not the one written.
    const bool cut = !text.empty() && text.back() != '\n';
    Ending end = cut ? Ending::CutShort : Ending::Whole;
    if (ending) *ending = end;
    std::istringstream in(text.substr(0, cut ? text.rfind('\n') + 1 : text.size()));
    std::string line;
    if (!std::getline(in, line)) return -1;
    if (line != kHeaderV1 && line != kHeaderV2) return isNewerHeader(line) ? kNewerVersion : -1;
    const bool closes = line == kHeaderV2;
    int bad = 0;
    size_t lines = 0;          // value lines, malformed or not (version 2 counts them)
    bool closed = false;       // the closing line was read
    bool countsMatch = false;  // and gave the count of the lines before it
    while (std::getline(in, line)) {
        if (closes && closed) {
            ++bad;  // nothing follows the closing line
            continue;
        }
        // No value line starts so: its type letter is followed by a space.
        if (closes && line.compare(0, std::strlen(kClosing), kClosing) == 0) {
            closed = true;
            countsMatch = line == kClosing + std::to_string(lines);
            continue;
        }
        if (line.empty() && !closes) continue;
        ++lines;
        std::string key;
        Item item;
        if (parseLine(line, &key, &item)) {
            (*items)[key] = std::move(item);
        } else {
            ++bad;
        }
    }
    if (closes && end == Ending::Whole) {
        if (!closed)
            end = Ending::Unclosed;
        else if (!countsMatch)
            end = Ending::Miscounted;
    }
    if (ending) *ending = end;
    return bad;
}

void PreferenceStore::load() {
    // No write of this store runs meanwhile: its temporary would look unfinished.
    std::lock_guard<std::mutex> lock(_file->mutex);
    _items.clear();
    _file->held = false;
    // What is read is what the file holds.
    _snapshotted = ++_change;
    _file->written.store(_change);
    const size_t slash = _file->path.rfind('/');
    _ownFiles.clearFolder(slash == std::string::npos ? "./" : _file->path.substr(0, slash + 1), "USERDEFAULT",
                          files::FolderOf::program);
    // The player's link to a file elsewhere is read and written there until the next load;
    // one to a file another of the player's files is, is left alone (told).
    const files::OwnFile own = _ownFiles.claim(_file->path, "USERDEFAULT", kWhenHeld);
    _file->target = own.at;
    if (own.shared) {
        _file->held = true;
        return;
    }
    for (int read = 0; read < files::kMostReadsOfChangedFile; ++read) {
        if (!readTarget()) return;
        // Read again from nothing: what the file holds now is what the store holds (a mend of the
        // file that was not there is not the store's to write).
        _items.clear();
        _file->written.store(_change);
    }
    logMessage("USERDEFAULT: \"%s\" kept changing while it was read; it stays as it is",
               _file->target.c_str());
    _file->held = true;
}

bool PreferenceStore::readTarget() {
    const std::string path = _file->target;
    // A file set aside leaves its target: the player's link to it goes too (files::setAside), and
    // what is saved next goes to the store's own name.
    const std::string link = _file->path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // No file, or a folder that cannot hold one (the start says so): nothing is damaged.
        if (errno != ENOENT)
            logMessage("USERDEFAULT: cannot read \"%s\" (%s); starting empty", path.c_str(),
                       std::strerror(errno));
        return false;
    }
    std::vector<unsigned char> bytes;
    const files::FileRead read = files::readFileBounded(path, files::kMostPreferenceBytes, &bytes);
    if (read.end == files::ReadEnd::Missing) return false;  // gone since the look above
    // Only the file read is kept aside; the player's name of it keeps its record.
    const files::KeptFile file{path, read.file, link};
    if (read.end != files::ReadEnd::Whole && read.end != files::ReadEnd::Longer) {
        // The next save would replace it: keep the player's file aside first, saying why it
        // could not be read ("it cannot be read (Permission denied)").
        const std::string why = "it " + files::describeRead(read, files::kMostPreferenceBytes);
        return keptAsideUnless(
            files::setAsideDamaged(file, "USERDEFAULT", why + "; starting empty", kWhenHeld));
    }
    Ending ending = Ending::Whole;
    const std::string text(bytes.begin(), bytes.end());
    int bad = decode(text, &_items, &ending);
    // Past the bound it reads as a file cut there: the whole lines before the cut are kept.
    if (read.end == files::ReadEnd::Longer && bad >= 0) ending = Ending::TooLong;
    // What another of the player's files at this same file holds is no damage of ours.
    if ((bad != 0 || ending != Ending::Whole) && _ownFiles.giveUp(_file->path, "USERDEFAULT", kWhenHeld)) {
        _items.clear();
        _file->held = true;
        return false;
    }
    if (bad == kNewerVersion) {
        return keptAsideUnless(files::setAsideUnusable(
            file, "USERDEFAULT",
            "was written by a newer version (" + text.substr(0, text.find('\n')) + "); starting empty",
            kWhenHeld));
    }
    if (bad < 0) {
        return keptAsideUnless(files::setAsideDamaged(
            file, "USERDEFAULT",
            bytes.empty() ? "empty; starting empty" : "not a preference file; starting empty", kWhenHeld));
    }
    if (bad > 0 || ending != Ending::Whole) {
        // What could be read stays: it replaces the damaged file at once, so it is on disk
        // whether or not anything changes before the program ends.
        ++_change;
        const std::string mended = encode(_items);
        const files::Mend mend =
            files::mendDamaged(file, "USERDEFAULT", damageText(bad, ending, _items.size()), mended.data(),
                               mended.size(), 0600, kWhenHeld);
        if (mend == files::Mend::Changed) return true;
        if (mend == files::Mend::Done) {
            _snapshotted = _change;
            _file->written.store(_change);
        }
        holdUnless(mend != files::Mend::Held);
    }
    return false;
}

bool PreferenceStore::keptAsideUnless(files::Aside aside) {
    _items.clear();
    _file->target = files::ownFileAt(_file->path);
    holdUnless(aside != files::Aside::NotKept);
    return aside == files::Aside::Changed;
}

void PreferenceStore::holdUnless(bool keptAside) {
    // A damaged file that could not be kept stays the player's: nothing writes over it.
    if (!keptAside) _file->held = true;
}

bool PreferenceStore::save() {
    if (_file->held) return false;
    if (_file->written.load() >= _change) return true;
    return take().write();
}

PreferenceStore::Snapshot PreferenceStore::snapshot() {
    if (_snapshotted >= _change || _file->written.load() >= _change) return Snapshot();
    return take();
}

PreferenceStore::Snapshot PreferenceStore::take() {
    Snapshot s;
    s._file = _file;
    s._change = _change;
    s._items = _items;
    _snapshotted = _change;
    return s;
}

bool PreferenceStore::Snapshot::write() const {
    if (!_file) return true;
    std::lock_guard<std::mutex> lock(_file->mutex);
    if (_file->closed || _file->held) return false;
    if (_file->written.load() >= _change) return true;
    // Where the player's name leads now: a link moved or removed since the load is followed.
    const files::OwnFile place = _file->ownFiles.placeToWrite(_file->path, "USERDEFAULT", kWhenHeld);
    if (place.shared) return false;
    _file->target = place.at;
    std::string why;
    if (!files::writeFileAtomically(_file->target, encode(_items), "USERDEFAULT", 0600, &why)) {
        tellNotKept(_file->target, why, kWhenHeld);
        return false;
    }
    _file->written.store(_change);
    return true;
}

const PreferenceStore::Item* PreferenceStore::find(const std::string& key) const {
    auto it = _items.find(key);
    return it == _items.end() ? nullptr : &it->second;
}

void PreferenceStore::set(const std::string& key, Item item) {
    if (holdsControl(key)) {
        // It could never be read back: a later load would take its line for damage.
        logMessage("USERDEFAULT: key \"%s\" refused (it holds a control byte)", escape(key).c_str());
        return;
    }
    _items[key] = std::move(item);
    ++_change;
}

void PreferenceStore::erase(const std::string& key) {
    if (_items.erase(key)) ++_change;
}

}  // namespace ge2d
