#pragma once
// The clocks the ticket timer's guard compares: seconds since boot, the wall clock and the
// boot time. Linux's boot time in /proc/stat moves with the wall clock, which would hide a
// clock change, so the boot time here is the first one seen under a boot id, kept with that
// id: it stays put for the whole boot and changes only when the machine restarts.

#include <cstdint>
#include <functional>
#include <string>

struct ClockReading {
    int32_t uptime = 0;    // seconds since boot
    int32_t wall = 0;      // seconds since the epoch
    int32_t bootTime = 0;  // seconds since the epoch at boot
};

// True when the wall clock moved at least 301 s ahead while the machine ran (at most 299 s
// of uptime) without a restart (boot time within 60 s). Differences wrap as 32-bit counters.
bool ClockMovedForward(const ClockReading& stored, const ClockReading& now);

// The "btime" of a /proc/stat text; false (nothing set) when it has none that is a
// positive whole number of seconds that fits 32 bits.
bool ParseBootTime(const std::string& procStat, int32_t* seconds);

// Where the boot clock reads and keeps what it needs; every member can be replaced in tests.
struct BootClockSources {
    std::function<std::string()> bootId;    // the kernel's boot id
    std::function<std::string()> procStat;  // the text of /proc/stat
    // The kept (boot id, boot time); load answers false when none is kept.
    std::function<bool(std::string* id, int32_t* bootTime)> load;
    std::function<void(const std::string& id, int32_t bootTime)> save;

    // /proc and the preference store.
    static BootClockSources System();
};

// The boot time of this boot, -1 (logged) when it cannot be known.
int32_t ReadBootTime(const BootClockSources& sources);

// Seconds since boot, counting suspended time; -1 when the clock cannot be read.
int32_t ReadSystemUptime();
