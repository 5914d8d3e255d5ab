#include "ads/core/WQOwnFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/files/FileIO.h"

namespace {

bool keepAside(const std::string& path, size_t most, const std::string& what,
               const ge2d::files::FileRead& read) {
    const std::string why = what + " " + ge2d::files::describeRead(read, most);
    return ge2d::files::keepAside(path, "WQSDK", why.c_str());
}

}  // namespace

bool wqReadOwnFile(const std::string& path, size_t most, const std::string& what, std::string* out) {
    out->clear();
    std::vector<unsigned char> bytes;
    const ge2d::files::FileRead read = ge2d::files::readFileBounded(path, most, &bytes);
    if (read.end == ge2d::files::ReadEnd::Whole) {
        out->assign(bytes.begin(), bytes.end());
        return true;
    }
    if (read.end != ge2d::files::ReadEnd::Missing) keepAside(path, most, what, read);
    return false;
}

bool wqMayWriteOver(const std::string& path, size_t most, const std::string& what) {
    using ge2d::files::ReadEnd;
    ge2d::files::FileRead read;
    const int fd = ge2d::files::openForReading(path, &read);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            read = {ReadEnd::Failed, errno};
        else if (uint64_t(st.st_size) > most)  // a read within the bound would not take it whole
            read = {ReadEnd::Longer, 0};
        ::close(fd);
    }
    if (read.end == ReadEnd::Whole || read.end == ReadEnd::Missing) return true;
    return keepAside(path, most, what, read);
}
