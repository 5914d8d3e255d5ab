/*
 * Keeps the SDK from overwriting files of its own that it could not read. Reading and the check
 * before a write both judge the file against a bound, and what fails goes to wqKeepAside. All
 * three consult the held paths in ownFiles first, so a held file is not even opened.
 */
#include "ads/core/WQOwnFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/files/FileRead.h"
#include "core/files/KeptCopies.h"
#include "core/files/OwnFiles.h"

namespace {

bool keepAside(ge2d::files::OwnFiles& ownFiles, const std::string& path, size_t most, const std::string& what,
               const ge2d::files::FileRead& read) {
    return wqKeepAside(ownFiles, path, what + " " + ge2d::files::describeRead(read, most));
}

}  // namespace

bool wqKeepAside(ge2d::files::OwnFiles& ownFiles, const std::string& path, const std::string& why) {
    if (ownFiles.isHeld(path)) return false;
    if (ge2d::files::keepAside(path, "WQSDK", why.c_str())) return true;
    // From here on the isHeld checks turn this path away, so the move is not tried again.
    ownFiles.hold(path);
    return false;
}

bool wqReadOwnFile(ge2d::files::OwnFiles& ownFiles, const std::string& path, size_t most,
                   const std::string& what, std::string* out) {
    out->clear();
    if (ownFiles.isHeld(path)) return false;
    std::vector<unsigned char> bytes;
    const ge2d::files::FileRead read = ge2d::files::readFileBounded(path, most, &bytes);
    if (read.end == ge2d::files::ReadEnd::Whole) {
        out->assign(bytes.begin(), bytes.end());
        return true;
    }
    // A missing file leaves nothing to keep and nothing to log.
    if (read.end != ge2d::files::ReadEnd::Missing) keepAside(ownFiles, path, most, what, read);
    return false;
}

bool wqMayWriteOver(ge2d::files::OwnFiles& ownFiles, const std::string& path, size_t most,
                    const std::string& what) {
    using ge2d::files::ReadEnd;
    if (ownFiles.isHeld(path)) return false;
    ge2d::files::FileRead read;
    const int fd = ge2d::files::openForReading(path, &read);
    if (fd >= 0) {
        struct stat st {};
        // The size is taken from the descriptor just opened. With most at 100, a file of 100 bytes
        // passes and one of 101 is kept aside.
        if (::fstat(fd, &st) != 0)
            read = {ReadEnd::Failed, errno};
        else if (uint64_t(st.st_size) > most)  // a read within the bound would not take it whole
            read = {ReadEnd::Longer, 0, true};
        ::close(fd);
    }
    if (read.end == ReadEnd::Whole || read.end == ReadEnd::Missing) return true;
    // Once the file is moved aside, its name is free for the caller's write.
    return keepAside(ownFiles, path, most, what, read);
}
