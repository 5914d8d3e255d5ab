#include "game/screens/ShellClock.h"

#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/files/UserDefault.h"

namespace {

int32_t diff(int32_t later, int32_t earlier) {
    // Unsigned subtraction cannot overflow; read back as signed it is the wrapped difference.
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

// The most of each /proc file read: the boot id is one line of 37 bytes; /proc/stat grows
// with the processors and interrupts, some kilobytes on a large machine.
constexpr size_t kMostBootIdBytes = 64;
constexpr size_t kMostProcStatBytes = 1024 * 1024;

// The whole text of a /proc file (a regular file of size 0, read to its end, without
// blocking); empty, and logged, when it cannot be read whole: a cut one could end in half a
// number.
std::string readProcFile(const char* path, size_t most) {
    std::vector<unsigned char> bytes;
    if (!ge2d::files::readWholeFile(path, &bytes, "CLOCK", most)) return std::string();
    return std::string(bytes.begin(), bytes.end());
}

std::string trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

constexpr const char* kBootIdKey = "boot_id";
constexpr const char* kBootTimeKey = "boot_btime";

}  // namespace

bool ClockMovedForward(const ClockReading& stored, const ClockReading& now) {
    return diff(now.wall, stored.wall) >= 301 && diff(now.uptime, stored.uptime) <= 299 &&
           diff(now.bootTime, stored.bootTime) <= 60;
}

bool ParseBootTime(const std::string& procStat, int32_t* seconds) {
    size_t line = 0;
    while (line < procStat.size()) {
        size_t end = procStat.find('\n', line);
        if (end == std::string::npos) end = procStat.size();
        if (procStat.compare(line, 6, "btime ") == 0 && end > line + 6) {
            const std::string digits = trimmed(procStat.substr(line + 6, end - line - 6));
            if (digits.empty() || digits.size() > 10 ||
                digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            const long long value = std::strtoll(digits.c_str(), nullptr, 10);
            if (value <= 0 || value > INT32_MAX) return false;
            *seconds = static_cast<int32_t>(value);
            return true;
        }
        line = end + 1;
    }
    return false;
}

BootClockSources BootClockSources::System() {
    BootClockSources sources;
    sources.bootId = [] {
        return trimmed(readProcFile("/proc/sys/kernel/random/boot_id", kMostBootIdBytes));
    };
    sources.procStat = [] { return readProcFile("/proc/stat", kMostProcStatBytes); };
    sources.load = [](std::string* id, int32_t* bootTime) {
        ge2d::UserDefault* prefs = ge2d::UserDefault::getInstance();
        *id = prefs->getStringForKey(kBootIdKey);
        *bootTime = prefs->getIntegerForKey(kBootTimeKey);
        return !id->empty() && *bootTime > 0;
    };
    sources.save = [](const std::string& id, int32_t bootTime) {
        ge2d::UserDefault* prefs = ge2d::UserDefault::getInstance();
        prefs->setStringForKey(kBootIdKey, id);
        prefs->setIntegerForKey(kBootTimeKey, bootTime);
        prefs->flush();
    };
    return sources;
}

int32_t ReadBootTime(const BootClockSources& sources) {
    const std::string id = sources.bootId ? sources.bootId() : std::string();
    std::string keptId;
    int32_t kept = 0;
    if (!id.empty() && sources.load && sources.load(&keptId, &kept) && keptId == id) return kept;
    int32_t seconds = 0;
    if (!sources.procStat || !ParseBootTime(sources.procStat(), &seconds)) {
        ge2d::logMessage("CLOCK: no boot time in /proc/stat");
        return -1;
    }
    // Without a boot id nothing ties the time to this boot: it is answered, not kept.
    if (!id.empty() && sources.save) sources.save(id, seconds);
    return seconds;
}

int32_t ReadSystemUptime() {
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        ge2d::logMessage("CLOCK: no boot clock (%s)", std::strerror(errno));
        return -1;
    }
    return static_cast<int32_t>(now.tv_sec);
}
