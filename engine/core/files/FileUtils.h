#pragma once
// FileUtils: the engine's single gateway to files. One process-wide instance (a
// FileUtilsLinux, the platform class) turns names into full paths and reads and writes.
//
// Index:
//   instance ............. getInstance, destroyInstance
//   lookup ............... fullPathForFilename (pack key, absolute, cache, search paths x
//                          resolution orders), lookup dictionary, fullPathFromRelativeFile
//   search lists ......... set/add/getSearchPaths, set/add/getSearchResolutionsOrder
//   reads ................ getStringFromFile, getDataFromFile (pack first; the loose-file
//                          bound or the caller's own), getFileData, getFileDataFromZip
//   writes ............... writeStringToFile, writeDataToFile, writeValueMap/VectorToFile
//                          (atomic: temporary file, flush, rename; real result)
//   property lists ....... getValueMapFromFile/Data, getValueVectorFromFile (platform)
//   files and folders .... isFileExist, isDirectoryExist, createDirectory, removeDirectory,
//                          removeFile, renameFile(InDirectory), getFileSize, getFileExtension
//   resource pack ........ loadResourcePack, mountResources, readPackedFile (ResourcePack.cpp)
//
// Threads: the texture loader thread looks names up and reads files while the engine
// thread works; the cache and the search lists are guarded by one mutex. The pack is
// loaded once on the engine thread before any other thread reads, then only read.

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/files/FileRead.h"
#include "core/files/ResourcePack.h"
#include "core/util/ByteBuffer.h"
#include "core/util/Value.h"

namespace ge2d {

class FileUtils {
public:
    // The process-wide instance, made on first use; null only when it cannot be made.
    static FileUtils* getInstance();
    static void destroyInstance();

    virtual ~FileUtils();

    virtual void purgeCachedEntries();

    // Whole file as text (up to the first zero byte) or as bytes; the pack is asked first.
    // A file on disk is opened as every read is (files::openForReading: without waiting, a
    // regular file only) and read to its end, whatever its size says, up to the loose-file
    // bound (files::kMostLooseFileBytes); a file longer than that reads as nothing (logged).
    virtual std::string getStringFromFile(const std::string& filename);
    virtual ByteBuffer getDataFromFile(const std::string& filename);
    // The same for a reader that can use no more than `most` bytes: a longer file, packed or on
    // disk, is refused (logged) by its size before it is read, and read no further than the
    // bound when its size lies. *why (when given) says how the read ended: Longer for that.
    std::string getStringFromFile(const std::string& filename, size_t most, files::FileRead* why = nullptr);
    ByteBuffer getDataFromFile(const std::string& filename, size_t most, files::FileRead* why = nullptr);
    // Reads with the caller's fopen mode, never through the pack; free the block with free().
    virtual unsigned char* getFileData(const std::string& filename, const char* mode, ssize_t* size);
    // One entry of a zip archive, read whole; null unless the entry reads fully and cleanly.
    virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                              ssize_t* size);

    virtual std::string fullPathForFilename(const std::string& filename) const;
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    virtual void setFilenameLookupDictionary(const ValueMap& dict);
    virtual std::string fullPathFromRelativeFile(const std::string& filename,
                                                 const std::string& relativeFile) const;

    virtual void setSearchResolutionsOrder(const std::vector<std::string>& orders);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual std::vector<std::string> getSearchResolutionsOrder() const;
    virtual void setSearchPaths(const std::vector<std::string>& paths);
    virtual std::vector<std::string> getSearchPaths() const;

    virtual std::string getWritablePath() const = 0;
    virtual void setWritablePath(const std::string& path);

    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;

    virtual ValueMap getValueMapFromFile(const std::string& filename);
    virtual ValueMap getValueMapFromData(const char* data, int size);
    virtual bool writeToFile(const ValueMap& dict, const std::string& fullPath);
    virtual bool writeStringToFile(const std::string& text, const std::string& fullPath);
    virtual bool writeDataToFile(const ByteBuffer& data, const std::string& fullPath);
    virtual bool writeValueMapToFile(const ValueMap& dict, const std::string& fullPath);
    virtual bool writeValueVectorToFile(const ValueVector& vec, const std::string& fullPath);
    virtual std::string getSuitableFOpen(const std::string& filename) const;
    virtual ValueVector getValueVectorFromFile(const std::string& filename);

    // True when the pack holds the name or a real file is found (never for a name that
    // only came back unresolved).
    virtual bool isFileExist(const std::string& filename) const;
    // Lower-cased, dot included, from the last "." of the whole path; "" without one.
    virtual std::string getFileExtension(const std::string& filePath) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& dirPath) const;
    virtual bool createDirectory(const std::string& path);
    // Removes a folder tree (path must end in "/"); never follows symbolic links.
    virtual bool removeDirectory(const std::string& path);
    virtual bool removeFile(const std::string& path);
    virtual bool renameFileInDirectory(const std::string& directory, const std::string& oldName,
                                       const std::string& newName);
    virtual bool renameFile(const std::string& oldFullPath, const std::string& newFullPath);
    // Size in bytes; -1 when there is no such file on disk (the pack does not count), 0 for "".
    virtual int64_t getFileSize(const std::string& filePath) const;

    // Puts a search path at the front or the back; the cache is kept.
    void addSearchPath(const std::string& path, bool front = false);

    // Loads "res/game.data" once; later lookups and reads ask it first. An instance that
    // already holds a pack (loaded, or adopted) keeps it and reads nothing.
    void loadResourcePack();
    // How every host finds the resources: the resource folder ("res/" under the root) joins
    // the end of the search paths unless it is there already, then the pack is loaded as
    // above. The files that lie loose beside the pack (sounds, the fallback font) are found
    // through that search path.
    void mountResources();
    // Takes a pack that was read and checked elsewhere (the program's start-up check) as
    // loadResourcePack would have loaded it, so the pack is inflated once. Ignored when the
    // instance already holds a pack.
    void adoptResourcePack(ByteBuffer body, PackIndex index);
    // A packed file's bytes by the base name of the path; empty when the pack lacks it.
    ByteBuffer readPackedFile(const std::string& path) const;
    // Whether the pack holds a file of this path's base name.
    bool isPackedFile(const std::string& path) const;

protected:
    FileUtils();

    virtual bool init();
    virtual std::string getNewFilename(const std::string& filename) const;
    virtual bool isFileExistInternal(const std::string& path) const = 0;
    virtual bool isDirectoryExistInternal(const std::string& path) const;
    virtual std::string getPathForFilename(const std::string& filename,
                                           const std::string& resolutionDirectory,
                                           const std::string& searchPath) const;
    virtual std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                           const std::string& filename) const;

    // Reads a whole file of at most `most` bytes, the pack first; how the read ended in *why.
    ByteBuffer readFileData(const std::string& filename, size_t most, files::FileRead* why) const;

    ValueMap _filenameLookupDict;
    std::vector<std::string> _searchResolutionsOrderArray;
    std::vector<std::string> _searchPathArray;
    std::string _defaultResRootPath;
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    std::string _writablePath;
    PackIndex _packIndex;
    ByteBuffer _packBody;
    // Guards the cache, both search lists and the lookup dictionary.
    mutable std::mutex _lookupMutex;

private:
    std::string normalisedDirectory(const std::string& path, bool prefixRoot) const;
    bool hasPackKey(uint32_t key) const { return _packIndex.find(key) != _packIndex.end(); }
    // The bytes a packed file reads as (its PNG signature put back counted); -1 when the pack
    // does not hold it.
    int64_t packedFileSize(const std::string& path) const;

protected:
    static FileUtils* s_instance;
};

}  // namespace ge2d
