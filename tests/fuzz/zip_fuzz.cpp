// Fuzz target for the zip reader: the bytes are an archive; every entry the walk finds (up
// to a few) is read whole through FileUtils::getFileDataFromZip, and so is a missing name.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/base/UnzipWalk.h"
#include "core/files/FileUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::scratchFolder() + "archive.zip";
    fuzz::writeFile(path, data, size);
    std::vector<std::string> names = {"missing.txt"};
    if (unzFile zip = unzOpen64(path.c_str())) {
        unz_file_info64 info;
        char name[260];
        int err = ge2d::unzGoToFirstFileWithInfo(zip, &info, name, sizeof name);
        while (err == UNZ_OK && names.size() < 8) {
            names.emplace_back(name);
            err = ge2d::unzGoToNextFileWithInfo(zip, &info, name, sizeof name);
        }
        unzClose(zip);
    }
    ge2d::FileUtils* files = ge2d::FileUtils::getInstance();
    volatile unsigned sum = 0;
    for (const std::string& name : names) {
        ssize_t got = 0;
        unsigned char* block = files->getFileDataFromZip(path, name, &got);
        if (block && got > 0) sum = sum + block[0] + block[got - 1];
        std::free(block);
    }
    return 0;
}
