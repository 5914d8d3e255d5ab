// The platform file class: bundle lookups against the resource root, the writable path in
// the documents folder, in-process tree removal and XML property lists. Also the instance
// factory, since this is the class it makes.

#include "core/files/FileUtilsLinux.h"

#include <sys/stat.h>

#include <new>
#include <vector>

#include "core/base/Log.h"
#include "core/base/MissJournal.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/PlatformPaths.h"
#include "core/files/PropertyList.h"

namespace ge2d {

namespace {

// Any stat failure reads as absent, a folder counts as present, and a symbolic link is judged by
// its target.
bool pathExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

Value parseOrLog(const unsigned char* data, size_t size, const std::string& source) {
    Value root;
    std::string why;
    // A failed parse is only logged here; callers get no error flag and judge the outcome by the
    // type of the returned value.
    if (!plist::parse(reinterpret_cast<const char*>(data), size, &root, &why)) {
        logMessage("PLIST: cannot read \"%s\" (%s)", source.c_str(), why.c_str());
    }
    return root;
}

ValueMap mapOf(Value root, const std::string& source) {
    if (root.getType() == Value::Type::MAP) return std::move(root.asValueMap());
    // Null is what readPlistFromDisk returns for a file it could not read, so it becomes an empty
    // map without a wrong-type message.
    if (!root.isNull())
        logMessage("PLIST: \"%s\" holds an array where a dictionary was expected", source.c_str());
    return ValueMap();
}

Value readPlistFromDisk(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (!files::readWholeFile(path, &bytes, "PLIST", files::kMostLooseFileBytes)) return Value();
    return parseOrLog(bytes.data(), bytes.size(), path);
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    if (s_instance) return s_instance;
    s_instance = new (std::nothrow) FileUtilsLinux();
    // A failed init leaves the pointer null again, so the next call makes a fresh attempt instead
    // of handing out a half-ready object.
    if (s_instance && !s_instance->init()) {
        delete s_instance;
        s_instance = nullptr;
    }
    return s_instance;
}

FileUtilsLinux::FileUtilsLinux() = default;
FileUtilsLinux::~FileUtilsLinux() = default;

void FileUtilsLinux::setResourceRoot(const std::string& path) {
    files::setResourceRoot(path);
    // The purge comes after the new root is stored, because cached full paths may start with the
    // old one. Testing s_instance directly lets a program set the root early without creating the
    // instance.
    if (s_instance) s_instance->purgeCachedEntries();
}

std::string FileUtilsLinux::getResourceRoot() {
    return files::resourceRoot();
}

std::string FileUtilsLinux::getWritablePath() const {
    return _writablePath.empty() ? files::documentsFolder() : _writablePath;
}

bool FileUtilsLinux::isFileExistInternal(const std::string& path) const {
    if (path.empty()) return false;
    if (path[0] == '/') return pathExists(path);
    // The root is joined without a separator, so it has to end in "/": "/opt/app/" and "res/a.png"
    // give "/opt/app/res/a.png".
    return pathExists(files::resourceRoot() + path);
}

bool FileUtilsLinux::isDirectoryExistInternal(const std::string& path) const {
    if (path.empty()) return false;
    // The qualified call reaches the base check; an unqualified one would come back to this
    // override without end.
    return FileUtils::isDirectoryExistInternal(path[0] == '/' ? path : files::resourceRoot() + path);
}

std::string FileUtilsLinux::getFullPathForDirectoryAndFilename(const std::string& directory,
                                                               const std::string& filename) const {
    // No "/" is put between directory and filename either, so a non-empty directory must bring its
    // own. An empty result tells the caller that this candidate does not exist.
    std::string path =
        (directory.empty() || directory[0] != '/') ? files::resourceRoot() + directory : directory;
    path += filename;
    return pathExists(path) ? path : "";
}

bool FileUtilsLinux::removeDirectory(const std::string& path) {
    return files::removeFolderTree(path);
}

ValueMap FileUtilsLinux::getValueMapFromFile(const std::string& filename) {
    ByteBuffer packed = readPackedFile(filename);
    // Once the pack yields the file, the disk is not tried, even if the packed bytes fail to
    // parse.
    if (!packed.isNull()) {
        return mapOf(parseOrLog(packed.getBytes(), static_cast<size_t>(packed.getSize()), filename),
                     filename);
    }
    const std::string fullPath = fullPathForFilename(filename);
    // Only relative names are recorded as misses; the read below still runs and a failure ends in
    // an empty map.
    if (!isAbsolutePath(filename) && !pathExists(fullPath)) recordMiss("FILEUTILS", filename);
    return mapOf(readPlistFromDisk(fullPath), fullPath);
}

ValueMap FileUtilsLinux::getValueMapFromData(const char* data, int size) {
    // Sizes below one must stop here, since the cast would turn -1 into the largest size_t.
    if (!data || size <= 0) return ValueMap();
    return mapOf(
        parseOrLog(reinterpret_cast<const unsigned char*>(data), static_cast<size_t>(size), "<data>"),
        "<data>");
}

ValueVector FileUtilsLinux::getValueVectorFromFile(const std::string& filename) {
    const std::string fullPath = fullPathForFilename(filename);
    Value root = readPlistFromDisk(fullPath);
    // The root is a local value, so its vector can be moved out instead of copied.
    if (root.getType() == Value::Type::VECTOR) return std::move(root.asValueVector());
    if (!root.isNull())
        logMessage("PLIST: \"%s\" holds a dictionary where an array was expected", fullPath.c_str());
    return ValueVector();
}

bool FileUtilsLinux::writeToFile(const ValueMap& dict, const std::string& fullPath) {
    return writeValueMapToFile(dict, fullPath);
}

}  // namespace ge2d
