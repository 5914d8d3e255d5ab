#include "ads/core/WQOwnFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "core/files/FileRead.h"
#include "core/files/KeptCopies.h"

namespace {

// The files of this run that could not be used nor kept aside: said once when found, then
// neither read, kept aside nor written over again (a later read or write of the same file
// said it a second time).
std::mutex& heldMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& heldFiles() {
    static std::set<std::string> held;
    return held;
}

bool isHeld(const std::string& path) {
    std::lock_guard<std::mutex> lock(heldMutex());
    return heldFiles().count(path) != 0;
}

bool keepAside(const std::string& path, size_t most, const std::string& what,
               const ge2d::files::FileRead& read) {
    return wqKeepAside(path, what + " " + ge2d::files::describeRead(read, most));
}

}  // namespace

bool wqKeepAside(const std::string& path, const std::string& why) {
    if (isHeld(path)) return false;
    if (ge2d::files::keepAside(path, "WQSDK", why.c_str())) return true;
    std::lock_guard<std::mutex> lock(heldMutex());
    heldFiles().insert(path);
    return false;
}

void wqForgetHeldFiles() {
    std::lock_guard<std::mutex> lock(heldMutex());
    heldFiles().clear();
}

bool wqReadOwnFile(const std::string& path, size_t most, const std::string& what, std::string* out) {
    out->clear();
    if (isHeld(path)) return false;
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
    if (isHeld(path)) return false;
    ge2d::files::FileRead read;
    const int fd = ge2d::files::openForReading(path, &read);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            read = {ReadEnd::Failed, errno};
        else if (uint64_t(st.st_size) > most)  // a read within the bound would not take it whole
            read = {ReadEnd::Longer, 0, true};
        ::close(fd);
    }
    if (read.end == ReadEnd::Whole || read.end == ReadEnd::Missing) return true;
    return keepAside(path, most, what, read);
}
