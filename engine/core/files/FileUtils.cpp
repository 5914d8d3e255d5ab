// FileUtils, the base class: search lists, the full-path lookup and its cache, whole-file
// reads, writes, and files and folders. The pack lives in ResourcePack.cpp, the platform
// class (bundle stand-in, property lists, writable path) in FileUtilsLinux.cpp.

#include "core/files/FileUtils.h"

#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/Log.h"
#include "core/base/MissJournal.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/PropertyList.h"

namespace ge2d {

namespace {

// One flag for the whole process, outside the class: setPopupNotify on one object changes what
// isPopupNotify answers on another.
bool g_popupNotify = true;

// stat follows links, so a link to a folder counts as a folder. A path that cannot be looked at,
// for whatever reason, reads as no folder.
bool isFolderOnDisk(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The whole of a loose file of at most `most` bytes (files::readWholeBounded), or an empty
// buffer: logged, with the miss recorded when asked.
ByteBuffer readLooseFile(const std::string& path, size_t most, const char* missName, files::FileRead* why) {
    // Filled only by a read that ended Whole: a longer, missing or failed file leaves it as
    // cleared, so no caller gets the first part of a file by mistake.
    ByteBuffer data;
    *why = files::readWholeBounded(path, most, &data);
    if (why->end != files::ReadEnd::Whole) {
        logMessage("FILEUTILS: \"%s\" %s", path.c_str(), files::describeRead(*why, most).c_str());
        // Only a file that is not there counts as a miss. One that is too long or unreadable is
        // logged above but not recorded, and a null missName turns the recording off.
        if (why->end == files::ReadEnd::Missing && missName) recordMiss("FILEUTILS", missName);
    }
    return data;
}

}  // namespace

FileUtils* FileUtils::s_instance = nullptr;

FileUtils::FileUtils() {
    // Lets each table hold one entry per bucket on average before it rehashes.
    // setFilenameLookupDictionary sets the same limit again after it replaces its table.
    _filenameLookupDict.max_load_factor(1.0f);
    _fullPathCache.max_load_factor(1.0f);
    _packIndex.max_load_factor(1.0f);
}

FileUtils::~FileUtils() = default;

// Deleting a null pointer does nothing, so a second call is harmless. Clearing the pointer keeps
// later code from reaching the deleted object.
void FileUtils::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

bool FileUtils::init() {
    // Copies the resource root as it is now, so _defaultResRootPath has to be set before this. The
    // empty resolution below makes a search look directly in a file's own folder. Both are
    // appended, so a second call would list them twice.
    _searchPathArray.push_back(_defaultResRootPath);
    _searchResolutionsOrderArray.push_back("");
    return true;
}

// Makes the next lookups go to the disk again. Names that were not found are remembered too, so a
// file added after a failed lookup is seen only once the cache has been emptied.
void FileUtils::purgeCachedEntries() {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    _fullPathCache.clear();
}

// ---- search lists ------------------------------------------------------------------------

std::string FileUtils::normalisedDirectory(const std::string& path, bool prefixRoot) const {
    // With the root "/game/res/" and prefixRoot set, "maps" becomes "/game/res/maps/", "/mods"
    // becomes "/mods/" and an empty path becomes the root itself. Without prefixRoot an empty path
    // stays empty, which is how the empty resolution survives.
    std::string dir = (prefixRoot && !isAbsolutePath(path)) ? _defaultResRootPath + path : path;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    // The remembered paths were found through the old list and may not be what the new one would
    // give.
    _fullPathCache.clear();
    _searchPathArray.clear();
    bool rootSeen = false;
    for (const auto& p : paths) {
        std::string dir = normalisedDirectory(p, true);
        // Compared after normalising, so the root is recognised whether it was given in full or as
        // an empty entry.
        rootSeen = rootSeen || dir == _defaultResRootPath;
        _searchPathArray.push_back(dir);
    }
    // The root stays searchable whatever the caller lists; added last, it gives way to every
    // folder named before it.
    if (!rootSeen) _searchPathArray.push_back(_defaultResRootPath);
}

// Lookups stop at the first hit, so a folder put in front wins over the others in a search, while
// one at the back only fills gaps.
void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    std::string dir = normalisedDirectory(path, true);
    if (front) {
        _searchPathArray.insert(_searchPathArray.begin(), dir);
    } else {
        _searchPathArray.push_back(dir);
    }
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    // A copy made under the lock: the caller can walk it while another thread changes the list.
    return _searchPathArray;
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& orders) {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    _fullPathCache.clear();
    _searchResolutionsOrderArray.clear();
    bool emptySeen = false;
    for (const auto& o : orders) {
        // Tested on the entry as given. Resolutions are not put under the root: "hd" becomes
        // "hd/", and the search path is joined in front at lookup.
        emptySeen = emptySeen || o.empty();
        _searchResolutionsOrderArray.push_back(normalisedDirectory(o, false));
    }
    // Without an empty entry, a file lying outside the resolution folders could not be found. As
    // the last one it is the fallback within each search path.
    if (!emptySeen) _searchResolutionsOrderArray.push_back("");
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front) {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    std::string dir = normalisedDirectory(order, false);
    if (front) {
        _searchResolutionsOrderArray.insert(_searchResolutionsOrderArray.begin(), dir);
    } else {
        _searchResolutionsOrderArray.push_back(dir);
    }
}

std::vector<std::string> FileUtils::getSearchResolutionsOrder() const {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    return _searchResolutionsOrderArray;
}

// ---- full-path lookup --------------------------------------------------------------------

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return "";
    // The pack is asked first, with the checksum of the name as given, before the lookup
    // dictionary or the search paths play a part. A packed name comes back unchanged so that a
    // reader can ask the pack for it again.
    if (hasPackKey(computeCrc32(filename))) return filename;
    if (isAbsolutePath(filename)) return filename;
    std::vector<std::string> paths, orders;
    {
        std::lock_guard<std::mutex> lock(_lookupMutex);
        auto it = _fullPathCache.find(filename);
        // The remembered answer may be the name itself, which stands for an earlier search that
        // found nothing.
        if (it != _fullPathCache.end()) return it->second;
        // The lists are copied so that the search below works on one steady state after the lock
        // is released.
        paths = _searchPathArray;
        orders = _searchResolutionsOrderArray;
    }
    // The search runs unlocked so the loader thread and the engine thread do not wait on
    // each other's disk lookups; only the cache insertion is locked.
    const std::string searchName = getNewFilename(filename);
    std::string found;
    // All resolutions are tried in one search path before the next path. With paths "a/" and "b/"
    // and orders "hd/" and "", "img/x.png" is looked for as a/img/hd/x.png, a/img/x.png,
    // b/img/hd/x.png, then b/img/x.png.
    for (size_t i = 0; i < paths.size() && found.empty(); ++i) {
        for (size_t j = 0; j < orders.size() && found.empty(); ++j) {
            found = getPathForFilename(searchName, orders[j], paths[i]);
        }
    }
    std::lock_guard<std::mutex> lock(_lookupMutex);
    // emplace keeps an entry that another thread stored for the same name during the search. The
    // key is the name asked for, not the one the dictionary gave, so the next call hits before any
    // translation.
    _fullPathCache.emplace(filename, found.empty() ? filename : found);
    return found.empty() ? filename : found;
}

// Takes _lookupMutex itself, and a std::mutex cannot be locked twice by one thread: call it only
// with the lock released, as fullPathForFilename does.
std::string FileUtils::getNewFilename(const std::string& filename) const {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    auto it = _filenameLookupDict.find(filename);
    return it == _filenameLookupDict.end() ? filename : it->second.asString();
}

std::string FileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                          const std::string& searchPath) const {
    size_t slash = filename.rfind('/');
    std::string dirPart = slash == std::string::npos ? "" : filename.substr(0, slash + 1);
    std::string filePart = slash == std::string::npos ? filename : filename.substr(slash + 1);
    // The resolution goes between the name's own folder and the file: "/res/", "img/x.png" and
    // "hd/" make the folder "/res/img/hd/" and the file "x.png".
    return getFullPathForDirectoryAndFilename(searchPath + dirPart + resolutionDirectory, filePart);
}

std::string FileUtils::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                          const std::string& filename) const {
    std::string path = directory;
    // An empty directory gets no slash, since that would turn a relative name into an absolute
    // one.
    if (!path.empty() && path.back() != '/') path += '/';
    path += filename;
    // The empty string is the "not here" answer that keeps the loops of fullPathForFilename going.
    return isFileExistInternal(path) ? path : "";
}

// Builds a sibling's path by text alone, with no look at the disk: "bg.png" beside "ui/menu.plist"
// gives "ui/bg.png". The dictionary may replace the name first; the folder is taken as it is.
std::string FileUtils::fullPathFromRelativeFile(const std::string& filename,
                                                const std::string& relativeFile) const {
    size_t slash = relativeFile.rfind('/');
    std::string dir = slash == std::string::npos ? "" : relativeFile.substr(0, slash + 1);
    return dir + getNewFilename(filename);
}

void FileUtils::setFilenameLookupDictionary(const ValueMap& dict) {
    std::lock_guard<std::mutex> lock(_lookupMutex);
    _fullPathCache.clear();
    // Skips the copy when handed the member itself. The cache is emptied either way, as its paths
    // were found through the names the dictionary gave before.
    if (&dict != &_filenameLookupDict) {
        _filenameLookupDict = dict;
        // Assigning an unordered map also takes over the source's load factor, so the
        // constructor's limit is put back.
        _filenameLookupDict.max_load_factor(1.0f);
    }
}

void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) return;
    ValueMap dict = getValueMapFromFile(fullPath);
    // Nothing read means nothing changed: on this and each later early return the dictionary in
    // use stays in force.
    if (dict.empty()) return;
    auto meta = dict.find("metadata");
    auto names = dict.find("filenames");
    if (meta == dict.end() || meta->second.getType() != Value::Type::MAP || names == dict.end() ||
        names->second.getType() != Value::Type::MAP) {
        logMessage("FILEUTILS: lookup dictionary \"%s\" lacks its metadata or filenames map",
                   fullPath.c_str());
        return;
    }
    const ValueMap& metaMap = meta->second.asValueMap();
    auto version = metaMap.find("version");
    // Only version 1 is accepted; a missing or different version is passed over without a log
    // line.
    if (version == metaMap.end() || version->second.asInt() != 1) return;
    // Locks the mutex and empties the path cache itself, so the lock must not be held here.
    setFilenameLookupDictionary(names->second.asValueMap());
}

// ---- reads -------------------------------------------------------------------------------

ByteBuffer FileUtils::readFileData(const std::string& filename, size_t most, files::FileRead* why) const {
    *why = {files::ReadEnd::Missing, 0};
    // An empty name is reported as Missing, with no log line and no recorded miss.
    if (filename.empty()) return ByteBuffer();
    const std::string fullPath = fullPathForFilename(filename);
    // Measured in the pack before it is copied out of it.
    const int64_t packed = packedFileSize(fullPath);
    // Refused by its size, with bySize set in *why, just as a loose file that is too long would
    // be. The search does not go on to a loose file of that name.
    if (packed > static_cast<int64_t>(most)) {
        *why = {files::ReadEnd::Longer, 0, true};
        logMessage("FILEUTILS: packed \"%s\" %s", fullPath.c_str(), files::describeRead(*why, most).c_str());
        return ByteBuffer();
    }
    ByteBuffer data = packed > 0 ? readPackedFile(fullPath) : ByteBuffer();
    // A packed size of zero or less, or a pack read that gave no buffer, falls through to the
    // disk.
    if (!data.isNull()) {
        *why = {files::ReadEnd::Whole, 0};
        return data;
    }
    // The bound applies to the loose file as well. An absolute name is not recorded as a miss; a
    // relative one is recorded as the caller wrote it, not as the path tried.
    return readLooseFile(getSuitableFOpen(fullPath), most,
                         isAbsolutePath(filename) ? nullptr : filename.c_str(), why);
}

std::string FileUtils::getStringFromFile(const std::string& filename) {
    return getStringFromFile(filename, files::kMostLooseFileBytes);
}

std::string FileUtils::getStringFromFile(const std::string& filename, size_t most, files::FileRead* why) {
    // readFileData writes its outcome without checking for null, so it gets a local one, copied
    // out only when the caller asked.
    files::FileRead read;
    ByteBuffer data = readFileData(filename, most, &read);
    if (why) *why = read;
    // An empty file can give an empty string too; a caller that must tell it from a failed read
    // looks at *why.
    if (data.isNull()) return "";
    const char* p = reinterpret_cast<const char*>(data.getBytes());
    const size_t size = static_cast<size_t>(data.getSize());
    // The text ends at the first zero byte, if there is one: the bytes "ab", 0, "cd" give "ab".
    // Use getDataFromFile for content that may hold zeros.
    const void* zero = std::memchr(p, 0, size);
    return std::string(p, zero ? static_cast<const char*>(zero) - p : size);
}

ByteBuffer FileUtils::getDataFromFile(const std::string& filename) {
    return getDataFromFile(filename, files::kMostLooseFileBytes);
}

ByteBuffer FileUtils::getDataFromFile(const std::string& filename, size_t most, files::FileRead* why) {
    files::FileRead read;
    ByteBuffer data = readFileData(filename, most, &read);
    if (why) *why = read;
    return data;
}

// Reads from the disk only and does not take bytes from the pack. `mode` must not be null but is
// otherwise ignored: the bytes come back raw. *size is zeroed first, so each early return leaves
// it at 0.
unsigned char* FileUtils::getFileData(const std::string& filename, const char* mode, ssize_t* size) {
    if (size) *size = 0;
    if (filename.empty() || !mode) return nullptr;
    files::FileRead read;
    ByteBuffer data = readLooseFile(getSuitableFOpen(fullPathForFilename(filename)),
                                    files::kMostLooseFileBytes, nullptr, &read);
    int64_t n = 0;
    // The block must outlive `data`, which ends with this method, so it is taken out of the buffer
    // and becomes the caller's to release.
    unsigned char* block = data.takeBytes(&n);
    if (size) *size = static_cast<ssize_t>(n);
    return block;
}

namespace {
constexpr size_t kZipFirstChunk = 64 * 1024;
}  // namespace

// Returns a block from malloc that the caller frees, or null. An archive that cannot be opened
// gives null silently; an entry that cannot be read is logged.
unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             ssize_t* size) {
    if (size) *size = 0;
    if (zipFilePath.empty()) return nullptr;
    unzFile zip = unzOpen64(zipFilePath.c_str());
    if (!zip) return nullptr;
    unz_file_info64 info;
    char name[260];
    unsigned char* block = nullptr;
    // The order matters: locating the entry makes it the current one, which the next calls work
    // on, and its stated size is checked before it is opened. The 1 asks for a case-sensitive
    // match of the name.
    bool ok = unzLocateFile(zip, filename.c_str(), 1) == UNZ_OK &&
              unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
              static_cast<int64_t>(info.uncompressed_size) <= files::kZipMaxEntryBytes &&
              unzOpenCurrentFile(zip) == UNZ_OK;
    if (ok) {
        // The size in the entry's header is a claim: the buffer grows with what really
        // inflates, so a lying header costs no more memory than the data behind it.
        const size_t expected = static_cast<size_t>(info.uncompressed_size);
        // At least one byte, because malloc(0) may return null and an empty entry would then look
        // like a failure. For an empty entry the loop is skipped and the block is still valid.
        size_t capacity = std::min<size_t>(expected ? expected : 1, kZipFirstChunk);
        block = static_cast<unsigned char*>(std::malloc(capacity));
        size_t got = 0;
        while (block && got < expected) {
            if (got == capacity) {
                // Doubles up to the stated size: an entry of 200000 bytes gets 65536, then 131072,
                // then 200000.
                const size_t grown = std::min(expected, capacity * 2);
                auto* bigger = static_cast<unsigned char*>(std::realloc(block, grown));
                // A failed realloc leaves the old block allocated. `block` still points at it, and
                // the short count makes the read fail, so it is freed below.
                if (!bigger) break;
                block = bigger;
                capacity = grown;
            }
            int n = unzReadCurrentFile(zip, block + got, static_cast<unsigned>(capacity - got));
            // Zero is the end of the data and a negative number an error. Both leave `got` short
            // of `expected` unless the entry was complete.
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // The close is what reports a CRC mismatch; a short read or a bad CRC fails the read.
        int closeResult = unzCloseCurrentFile(zip);
        ok = block && got == expected && closeResult == UNZ_OK;
        if (ok && size) *size = static_cast<ssize_t>(expected);
    }
    unzClose(zip);
    // Reached by failures before and after the allocation; the block is null for the former, and
    // free accepts that.
    if (!ok) {
        std::free(block);
        logMessage("FILEUTILS: cannot read \"%s\" from zip \"%s\"", filename.c_str(), zipFilePath.c_str());
        return nullptr;
    }
    return block;
}

// ---- writes ------------------------------------------------------------------------------

bool FileUtils::writeDataToFile(const ByteBuffer& data, const std::string& fullPath) {
    // With no instance to ask, the path is written as given.
    const std::string path = getInstance() ? getInstance()->getSuitableFOpen(fullPath) : fullPath;
    return files::writeFileAtomically(path, data.getBytes(), static_cast<size_t>(data.getSize()),
                                      "FILEUTILS");
}

bool FileUtils::writeStringToFile(const std::string& text, const std::string& fullPath) {
    ByteBuffer data;
    // The length comes from size(), so zero bytes inside the text are written too, although
    // getStringFromFile would stop at the first of them.
    data.copy(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int64_t>(text.size()));
    return writeDataToFile(data, fullPath);
}

bool FileUtils::writeToFile(const ValueMap&, const std::string&) {
    return false;
}

// The whole list is turned into text in memory before the file is touched, and the atomic write
// leaves the old file in place if a step fails.
bool FileUtils::writeValueMapToFile(const ValueMap& dict, const std::string& fullPath) {
    return files::writeFileAtomically(fullPath, plist::writeDictionary(dict), "PLIST");
}

bool FileUtils::writeValueVectorToFile(const ValueVector& vec, const std::string& fullPath) {
    return files::writeFileAtomically(fullPath, plist::writeArray(vec), "PLIST");
}

// ---- property lists (the platform class reads them) -------------------------------------

ValueMap FileUtils::getValueMapFromFile(const std::string&) {
    // An empty map is also what loadFilenameLookupDictionaryFromFile takes as nothing to load, so
    // with this version it leaves the dictionary alone.
    return ValueMap();
}
ValueMap FileUtils::getValueMapFromData(const char*, int) {
    return ValueMap();
}
ValueVector FileUtils::getValueVectorFromFile(const std::string&) {
    return ValueVector();
}

// ---- small accessors ---------------------------------------------------------------------

void FileUtils::setWritablePath(const std::string& path) {
    _writablePath = path;
}
void FileUtils::setPopupNotify(bool notify) {
    g_popupNotify = notify;
}
bool FileUtils::isPopupNotify() const {
    return g_popupNotify;
}
// readFileData, getFileData and writeDataToFile pass their path through here just before they use
// the disk. Here the path is unchanged.
std::string FileUtils::getSuitableFOpen(const std::string& filename) const {
    return filename;
}
bool FileUtils::isAbsolutePath(const std::string& path) const {
    return !path.empty() && path[0] == '/';
}

// The answer includes the dot and is in lower case: "Hero.PNG" gives ".png" and "a.tar.gz" gives
// ".gz".
std::string FileUtils::getFileExtension(const std::string& filePath) const {
    size_t dot = filePath.rfind('.');
    if (dot == std::string::npos) return "";
    std::string ext = filePath.substr(dot);
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast to unsigned char.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// ---- files and folders -------------------------------------------------------------------

bool FileUtils::isFileExist(const std::string& filename) const {
    if (filename.empty()) return false;
    if (isAbsolutePath(filename)) return isFileExistInternal(filename);
    // Has to come before the lookup: fullPathForFilename returns a packed name unchanged, which
    // the test below would take for not found.
    if (isPackedFile(filename)) return true;
    // An unresolved name comes back unchanged (relative); a found one is a real path.
    const std::string full = fullPathForFilename(filename);
    // Checked on disk again because the path may come from the cache and the file may have been
    // removed since.
    return full != filename && isFileExistInternal(full);
}

bool FileUtils::isDirectoryExistInternal(const std::string& path) const {
    return isFolderOnDisk(path);
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const {
    if (isAbsolutePath(dirPath)) return isDirectoryExistInternal(dirPath);
    std::vector<std::string> paths, orders;
    {
        std::lock_guard<std::mutex> lock(_lookupMutex);
        auto it = _fullPathCache.find(dirPath);
        // The cache is shared with the file lookup. A remembered path settles the answer without a
        // search, but is checked on disk again as the folder may be gone.
        if (it != _fullPathCache.end()) return isDirectoryExistInternal(it->second);
        paths = _searchPathArray;
        orders = _searchResolutionsOrderArray;
    }
    for (const auto& p : paths) {
        for (const auto& o : orders) {
            // Unlike for a file, the resolution follows the whole name: "/res/", "maps/" and "hd/"
            // make "/res/maps/hd/".
            std::string candidate = p + dirPath + o;
            if (isDirectoryExistInternal(candidate)) {
                std::lock_guard<std::mutex> lock(_lookupMutex);
                // Only a hit is remembered, so a folder that was not found is searched for again
                // next time. The lock covers just this insertion, not the disk checks.
                _fullPathCache.emplace(dirPath, candidate);
                return true;
            }
        }
    }
    return false;
}

bool FileUtils::createDirectory(const std::string& path) {
    if (path.empty()) return false;
    if (isDirectoryExist(path)) return true;
    // Every prefix that ends at a separator, then the whole path.
    std::vector<std::string> prefixes;
    // "/a/b/c" gives "/", "/a/", "/a/b/" and then the whole path, so each parent exists before its
    // child is made.
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/' || path[i] == '\\') prefixes.push_back(path.substr(0, i + 1));
    }
    // A path that ends in a separator is already the last prefix and is not added twice.
    if (prefixes.empty() || prefixes.back().size() != path.size()) prefixes.push_back(path);
    for (const auto& prefix : prefixes) {
        if (isFolderOnDisk(prefix)) continue;
        // EEXIST is let through because someone else may have made the folder since the check
        // above. The mode is reduced by the process's umask. After a failure, the parents already
        // made stay.
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            logMessage("FILEUTILS: cannot create folder \"%s\" (%s)", prefix.c_str(), std::strerror(errno));
            return false;
        }
    }
    // Confirms the result, since EEXIST also comes from a plain file standing at the name.
    return isFolderOnDisk(path);
}

bool FileUtils::removeDirectory(const std::string& path) {
    // The path is handed on as it is, so it must end in "/" as removeFolderTree requires.
    return files::removeFolderTree(path);
}

bool FileUtils::removeFile(const std::string& path) {
    // The C library's remove also takes an empty folder, and removes a symbolic link itself, not
    // its target.
    return ::remove(path.c_str()) == 0;
}

bool FileUtils::renameFile(const std::string& oldFullPath, const std::string& newFullPath) {
    // An existing file at the new name is replaced without a question. A move to another file
    // system fails, as rename does not copy.
    return ::rename(oldFullPath.c_str(), newFullPath.c_str()) == 0;
}

bool FileUtils::renameFileInDirectory(const std::string& directory, const std::string& oldName,
                                      const std::string& newName) {
    // The parts are joined without a separator, so the directory must end in "/": "saves/" and
    // "a.sav" give "saves/a.sav".
    return renameFile(directory + oldName, directory + newName);
}

int64_t FileUtils::getFileSize(const std::string& filePath) const {
    std::string path = filePath;
    if (!isAbsolutePath(path)) {
        path = fullPathForFilename(filePath);
        if (path.empty()) return 0;
    }
    struct stat st;
    // A path that cannot be looked at gives -1, while an empty name gave 0 above. stat follows
    // links, so the size is that of the link's target.
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

}  // namespace ge2d
