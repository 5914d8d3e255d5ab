// UserDefault over the preference store, with the one-way migration of the legacy XML
// settings file. Index: instance; legacy lookup and removal; getters; setters; flush.

#include "core/files/UserDefault.h"

#include <sys/stat.h>
#include <unistd.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/KeptCopies.h"
#include "core/files/FilesConfig.h"
#include "core/files/PlatformPaths.h"
#include "core/util/Base64.h"
#include "core/util/Utils.h"

namespace ge2d {

namespace {

// A legacy file that cannot be kept aside is neither read nor written: it stays for a later
// start.
constexpr const char* kLegacyHeld = "its settings are not read";

// atof without the C locale: leading spaces and sign, then the longest number.
double parseDouble(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    // from_chars takes a minus sign but not a plus, so a leading plus is stepped over here: "+2.5"
    // gives 2.5.
    if (*text == '+') ++text;
    double v = 0.0;
    // Stops at the first character that does not continue the number, so "12abc" gives 12. Text
    // with no number in it leaves v at 0.0, which callers cannot tell from a real zero.
    std::from_chars(text, text + std::strlen(text), v, std::chars_format::general);
    return v;
}

// Casting a double outside int's range is undefined, so both ends are clamped before the cast. NaN
// is tested first because it fails both comparisons. 2.9 gives 2, -2.9 gives -2 and 1e12 gives the
// largest int.
int clampToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

template <typename T>
std::string shortestText(T v) {
    // to_chars without a precision writes the fewest digits that read back as the same value,
    // which fit well within 64 bytes. T stays a float for floats: 0.1f gives "0.1", where widening
    // it to double first would give 0.10000000149011612.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A stored number (or a string holding one) as double; false for bytes.
bool itemAsDouble(const PreferenceStore::Item& item, double* out) {
    // The cases are positions in the store's variant: 0 bool, 1 int32, 2 float, 3 double, 4
    // string, with bytes at 5. Reordering the variant would break this switch, the one in
    // getStringForKey and the index tests in storedNumber and getDataForKey.
    switch (item.index()) {
        case 0:
            *out = std::get<bool>(item) ? 1.0 : 0.0;
            return true;
        case 1:
            *out = std::get<int32_t>(item);
            return true;
        case 2:
            *out = std::get<float>(item);
            return true;
        case 3:
            *out = std::get<double>(item);
            return true;
        case 4:
            *out = parseDouble(std::get<std::string>(item).c_str());
            return true;
        default:
            return false;
    }
}

// Removes the older file once migrated: only the file this run read or last wrote there; what
// was put at its name since is left as it is.
void removeLegacyFile(const std::string& path, const files::FileVersion& file) {
    switch (files::removeIfStill(path, file)) {
        case files::Removal::Other:
            logMessage("USERDEFAULT: \"%s\" is not the file migrated; it stays as it is", path.c_str());
            break;
        case files::Removal::Failed:
            logMessage("USERDEFAULT: cannot remove \"%s\" (%s)", path.c_str(), std::strerror(errno));
            break;
        default:
            break;
    }
}

}  // namespace

// Null before createInstance and again after destroyInstance.
UserDefault* UserDefault::s_instance = nullptr;

// The old instance goes first, so its destructor saves its values before the new one loads its
// store. When the allocation fails this returns null and getInstance asserts.
UserDefault* UserDefault::createInstance(files::OwnFiles& ownFiles) {
    destroyInstance();
    s_instance = new (std::nothrow) UserDefault(ownFiles);
    return s_instance;
}

UserDefault* UserDefault::getInstance() {
    GE_ASSERT(s_instance,
              "UserDefault::getInstance before createInstance: the program makes the "
              "preferences with the run's own files first");
    return s_instance;
}

// The delete runs the destructor, which saves the store. Clearing the pointer makes a second call
// harmless and lets getInstance assert instead of handing out a dead object.
void UserDefault::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

// Only the store is loaded here. The legacy file is left alone until a getter or setter first
// looks up a key.
UserDefault::UserDefault(files::OwnFiles& ownFiles)
    : _legacyPath(files::cachesFolder() + files::kLegacySettingsFileName),
      _store(files::configFolder() + files::kPreferenceFileName, ownFiles) {
    _store.load();
}

// Nobody receives the result of this save; a caller that must know whether the values reached the
// file calls flush before.
UserDefault::~UserDefault() {
    _store.save();
}

// ---- legacy file -------------------------------------------------------------------------

tinyxml2::XMLDocument* UserDefault::legacyDocument() {
    // The flag is set before the attempt, not after a success, so an absent or unusable file is
    // not tried again on later lookups. They get whatever _legacyDoc holds, which is null after a
    // failure or once the file has emptied.
    if (_legacyRead) return _legacyDoc.get();
    _legacyRead = true;
    files::finishKeptAside(_legacyPath, "USERDEFAULT");
    // Read again while keeping it aside finds another file at its name than the one read.
    for (int read = 0; read < files::kMostReadsOfChangedFile; ++read) {
        bool again = false;
        _legacyDoc = readLegacy(&again);
        // again stays false both for a parsed document and for a final null, so either ends the
        // loop. When it is true readLegacy gave null, so running out of reads leaves _legacyDoc
        // null for good.
        if (!again) return _legacyDoc.get();
    }
    logMessage("USERDEFAULT: \"%s\" kept changing while it was read; nothing is migrated",
               _legacyPath.c_str());
    return nullptr;
}

std::unique_ptr<tinyxml2::XMLDocument> UserDefault::readLegacy(bool* again) {
    // Nothing there, or a folder that cannot hold it (the start says so): nothing to migrate.
    struct stat st {};
    if (::stat(_legacyPath.c_str(), &st) != 0) return nullptr;
    // A file of the player's, never in the pack: read from its path, no further than it may be.
    std::vector<unsigned char> bytes;
    const files::FileRead read =
        files::readWholeBounded(_legacyPath, files::kMostLegacySettingsBytes, &bytes);
    // The file can vanish between the stat above and this read; that counts as nothing to migrate,
    // not as damage.
    if (read.end == files::ReadEnd::Missing) return nullptr;
    // A file that cannot be migrated is kept aside once, so later starts neither read it
    // nor log it again.
    const files::KeptFile file{_legacyPath, read.file, _legacyPath};
    if (read.end != files::ReadEnd::Whole || bytes.empty()) {
        const std::string why = read.end == files::ReadEnd::Whole
                                    ? "it is empty"
                                    : "it " + files::describeRead(read, files::kMostLegacySettingsBytes);
        *again = files::setAsideDamaged(file, "USERDEFAULT", "can not read xml file: " + why, kLegacyHeld) ==
                 files::Aside::Changed;
        return nullptr;
    }
    // Text ends at a zero byte, as it always did.
    const std::string text(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
    // Entities are decoded and spaces around a value's text are kept, since getStringForKey stores
    // that text unchanged.
    auto doc = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    doc->Parse(text.c_str(), text.size());
    // tinyxml2 drops its nodes when parsing fails, so a missing root covers malformed XML as well
    // as text without an element. It also lets findLegacyElement use the root without a null test.
    if (!doc->RootElement()) {
        *again = files::setAsideDamaged(file, "USERDEFAULT", "read root node error", kLegacyHeld) ==
                 files::Aside::Changed;
        return nullptr;
    }
    // Recorded only for a document that is kept: removeLegacyFile compares the file on disk with
    // this version before deleting it.
    _legacyFile = read.version();
    return doc;
}

// Each child of the root is one setting, its element name being the key. A null key gives null
// without reading the file.
tinyxml2::XMLElement* UserDefault::findLegacyElement(const char* key) {
    tinyxml2::XMLDocument* doc = key ? legacyDocument() : nullptr;
    if (!doc) return nullptr;
    tinyxml2::XMLElement* root = doc->RootElement();
    // Taking out the last element still writes a file with an empty root; the next lookup, of
    // whichever key, comes here and deletes it.
    if (!root->FirstChildElement()) {
        removeLegacyFile(_legacyPath, _legacyFile);  // nothing left to migrate
        // With the document gone and _legacyRead still true, later lookups return null at once.
        _legacyDoc.reset();
        return nullptr;
    }
    for (tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (std::strcmp(e->Name(), key) == 0) return e;
    }
    return nullptr;
}

void UserDefault::removeLegacyElement(tinyxml2::XMLElement* element) {
    if (!element || !_legacyDoc) return;
    // This frees the element together with its text, so a caller must have copied what it needs by
    // now.
    element->Parent()->DeleteChild(element);
    // Prints to memory, not to a file. CStrSize counts the ending zero, which is why the write
    // below takes one byte less.
    tinyxml2::XMLPrinter printer(nullptr, false);
    _legacyDoc->Print(&printer);
    // The value is in the store already; a failed save only means it migrates again.
    files::writeFileAtomically(_legacyPath, printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1),
                               "USERDEFAULT", 0600, nullptr, &_legacyFile);
}

// The setters call this before storing. Otherwise a legacy value 3 would survive
// setIntegerForKey(key, 7), and the next getter would migrate it over the 7.
void UserDefault::removeLegacyKey(const char* key) {
    removeLegacyElement(findLegacyElement(key));
}

// Legacy text carries no type: the getter that asks first decides through adopt what is stored.
// "1.5" first read by getBoolForKey is stored as false, and the number is gone with the element.
template <typename Adopt>
bool UserDefault::migrateLegacy(const char* key, Adopt adopt) {
    tinyxml2::XMLElement* element = findLegacyElement(key);
    if (!element) return false;
    const tinyxml2::XMLNode* child = element->FirstChild();
    // An element without text has nothing to adopt: it is dropped below and the result is false.
    // Text that adopt refuses returns here, leaving both the element and the store as they were.
    if (child && !adopt(child->Value())) return false;
    // Saved before the legacy copy is dropped, so a stop between the two steps leaves the element
    // to be migrated again instead of losing the value.
    if (child) flush();
    removeLegacyElement(element);
    return child != nullptr;
}

// ---- getters -----------------------------------------------------------------------------

template <typename T>
T UserDefault::storedNumber(const char* key, T defaultValue) const {
    const PreferenceStore::Item* item = _store.find(key);
    double v = 0.0;
    // The default serves only a missing key or stored bytes. A string without a number in it
    // converts to 0, not to the default.
    if (!item || !itemAsDouble(*item, &v)) return defaultValue;
    if constexpr (std::is_same_v<T, bool>) {
        // Anything but zero is true; a string counts by the number it starts with.
        return v != 0.0;
    } else if constexpr (std::is_same_v<T, int>) {
        // An int32 needs no clamping; other types go through clampToInt, so a stored 2.9 reads as
        // 2.
        if (item->index() == 1) return std::get<int32_t>(*item);
        return clampToInt(v);
    } else {
        return static_cast<T>(v);
    }
}

bool UserDefault::getBoolForKey(const char* key, bool defaultValue) {
    if (!key) return defaultValue;
    migrateLegacy(key, [&](const char* t) {
        // Only the exact text "true" is true; "1" and "TRUE" are stored as false.
        _store.set(key, std::strcmp(t, "true") == 0);
        return true;
    });
    return storedNumber<bool>(key, defaultValue);
}

int UserDefault::getIntegerForKey(const char* key, int defaultValue) {
    if (!key) return defaultValue;
    migrateLegacy(key, [&](const char* t) {
        _store.set(key, static_cast<int32_t>(engineAtoi(t)));
        return true;
    });
    return storedNumber<int>(key, defaultValue);
}

float UserDefault::getFloatForKey(const char* key, float defaultValue) {
    if (!key) return defaultValue;
    migrateLegacy(key, [&](const char* t) {
        // parseDouble ignores the C locale, so "0.5" reads the same where the decimal sign is a
        // comma.
        _store.set(key, static_cast<float>(parseDouble(t)));
        return true;
    });
    return storedNumber<float>(key, defaultValue);
}

double UserDefault::getDoubleForKey(const char* key, double defaultValue) {
    if (!key) return defaultValue;
    migrateLegacy(key, [&](const char* t) {
        _store.set(key, parseDouble(t));
        return true;
    });
    return storedNumber<double>(key, defaultValue);
}

std::string UserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    if (!key) return defaultValue;
    migrateLegacy(key, [&](const char* t) {
        // t points into the XML document, so the text is copied before migrateLegacy frees its
        // element.
        _store.set(key, std::string(t));
        return true;
    });
    const PreferenceStore::Item* item = _store.find(key);
    if (!item) return defaultValue;
    switch (item->index()) {
        case 0:
            // Booleans become "1" and "0", which storedNumber would read back as numbers, not the
            // words of the legacy file.
            return std::get<bool>(*item) ? "1" : "0";
        case 1:
            return std::to_string(std::get<int32_t>(*item));
        case 2:
            return shortestText(std::get<float>(*item));
        case 3:
            return shortestText(std::get<double>(*item));
        case 4:
            return std::get<std::string>(*item);
        default:
            return defaultValue;
    }
}

ByteBuffer UserDefault::getDataForKey(const char* key, const ByteBuffer& defaultValue) {
    if (!key) return defaultValue;
    migrateLegacy(key, [&](const char* t) {
        unsigned char* decoded = nullptr;
        uint32_t n = base64Decode(reinterpret_cast<const unsigned char*>(t),
                                  static_cast<uint32_t>(std::strlen(t)), &decoded);
        // Undecodable text keeps its element, so the next call tries it again; this call goes on
        // to the store's value or the default.
        if (!decoded) return false;
        _store.set(key, PreferenceStore::Bytes(decoded, decoded + n));
        // The decoder hands over a malloc'd buffer; the store has its own copy of the bytes by
        // now.
        std::free(decoded);
        return true;
    });
    const PreferenceStore::Item* item = _store.find(key);
    // Only bytes are accepted: unlike the number and string getters, this one converts nothing, so
    // a stored string gives the default.
    if (!item || item->index() != 5) return defaultValue;
    const auto& bytes = std::get<PreferenceStore::Bytes>(*item);
    ByteBuffer out;
    out.copy(bytes.data(), static_cast<int64_t>(bytes.size()));
    return out;
}

// ---- setters -----------------------------------------------------------------------------

void UserDefault::setBoolForKey(const char* key, bool value) {
    if (!key) return;
    removeLegacyKey(key);
    _store.set(key, value);
}

void UserDefault::setIntegerForKey(const char* key, int value) {
    if (!key) return;
    removeLegacyKey(key);
    _store.set(key, static_cast<int32_t>(value));
}

void UserDefault::setFloatForKey(const char* key, float value) {
    if (!key) return;
    removeLegacyKey(key);
    // Kept as a float, not widened, so getStringForKey can print 0.1f as "0.1".
    _store.set(key, value);
}

void UserDefault::setDoubleForKey(const char* key, double value) {
    if (!key) return;
    removeLegacyKey(key);
    _store.set(key, value);
}

void UserDefault::setStringForKey(const char* key, const std::string& value) {
    if (!key) return;
    removeLegacyKey(key);
    _store.set(key, value);
}

void UserDefault::setDataForKey(const char* key, const ByteBuffer& value) {
    if (!key) return;
    removeLegacyKey(key);
    const unsigned char* p = value.getBytes();
    // A buffer without memory is stored as empty bytes, not erased: the key exists afterwards and
    // getDataForKey no longer gives its default.
    _store.set(key, p ? PreferenceStore::Bytes(p, p + value.getSize()) : PreferenceStore::Bytes());
}

bool UserDefault::flush() {
    return _store.save();
}

// The result of the flush is not passed on. Use removeValueForKey to erase several keys and write
// once.
void UserDefault::deleteValueForKey(const char* key) {
    if (!key) return;
    removeValueForKey(key);
    flush();
}

void UserDefault::removeValueForKey(const char* key) {
    // A legacy element of this name that was not migrated yet stays, and the next getter for the
    // key moves it into the store.
    if (key) _store.erase(key);
}

}  // namespace ge2d
