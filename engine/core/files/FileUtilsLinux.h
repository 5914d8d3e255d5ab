#pragma once
// FileUtilsLinux: the one concrete FileUtils. On the desktop the application bundle is the
// resource root (the folder that holds "res/": the executable's folder, or the one the
// program sets with setResourceRoot, e.g. from --res DIR); the documents directory is
// $XDG_DATA_HOME/kolva/; property lists are XML, read and written on tinyxml2.

#include "core/files/FileUtils.h"

namespace ge2d {

class FileUtilsLinux : public FileUtils {
public:
    FileUtilsLinux();
    ~FileUtilsLinux() override;

    // The bundle stand-in, process-wide (it outlives instances); "" = the executable's
    // folder. Clears the current instance's full-path cache.
    static void setResourceRoot(const std::string& path);
    static std::string getResourceRoot();

    std::string getWritablePath() const override;
    ValueMap getValueMapFromFile(const std::string& filename) override;
    ValueMap getValueMapFromData(const char* data, int size) override;
    bool writeToFile(const ValueMap& dict, const std::string& fullPath) override;
    ValueVector getValueVectorFromFile(const std::string& filename) override;
    bool removeDirectory(const std::string& path) override;

protected:
    bool isFileExistInternal(const std::string& path) const override;
    // Relative folders are looked for in the resource root, as relative files are.
    bool isDirectoryExistInternal(const std::string& path) const override;
    std::string getFullPathForDirectoryAndFilename(const std::string& directory,
                                                   const std::string& filename) const override;
};

}  // namespace ge2d
