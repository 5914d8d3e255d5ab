#include "Said.h"

#include <sys/mman.h>
#include <unistd.h>

namespace toolcommand {

int openSaid() {
    return ::memfd_create("said", MFD_CLOEXEC);
}

std::string readSaid(int said) {
    std::string text(kMostSaid, '\0');
    // From the start: the program's writes moved the offset it shares with us.
    const ssize_t read = said < 0 ? -1 : ::pread(said, text.data(), text.size(), 0);
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return text;
}

}  // namespace toolcommand
