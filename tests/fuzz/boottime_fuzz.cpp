// Fuzz target for the boot time read from /proc/stat: the bytes are the file's text, read
// both straight and through the boot clock (with a boot id, so the answer is kept).

#include <cstdint>
#include <string>

#include "game/screens/ShellClock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    int32_t seconds = 0;
    if (ParseBootTime(text, &seconds) && seconds <= 0) __builtin_trap();
    BootClockSources sources;
    sources.bootId = [] { return std::string("fuzz-boot"); };
    sources.procStat = [&text] { return text; };
    int32_t kept = 0;
    sources.load = [&kept](std::string* id, int32_t* time) {
        *id = "fuzz-boot";
        *time = kept;
        return kept > 0;
    };
    sources.save = [&kept](const std::string&, int32_t time) { kept = time; };
    const int32_t first = ReadBootTime(sources);
    if (first != -1 && first <= 0) __builtin_trap();
    if (first > 0 && ReadBootTime(sources) != first) __builtin_trap();
    return 0;
}
