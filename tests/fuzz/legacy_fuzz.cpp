// Fuzz target for the migration of the legacy settings file "UserDefault.xml": the bytes are
// that file; a new UserDefault reads each kind of value through it (moving what it finds
// into the store and shrinking the file), sets and flushes, and goes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "core/files/FileUtils.h"
#include "core/files/PlatformPaths.h"
#include "core/files/UserDefault.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        ::setenv("KOLVA_HOME", fuzz::scratchFolder().c_str(), 1);
        return true;
    }();
    (void)once;
    const std::string legacy = ge2d::files::cachesFolder() + "UserDefault.xml";
    const std::string store = ge2d::files::configFolder() + "preferences";
    std::remove(store.c_str());
    fuzz::writeFile(legacy, data, size);

    ge2d::files::OwnFiles run;  // each input a run of its own
    ge2d::UserDefault* ud = ge2d::UserDefault::createInstance(run);
    // Every value read is kept, so none is optimised away; unsigned sums and the bits of the
    // floating-point values, since the file may hold any number (a huge integer, an infinity).
    uint64_t sum = uint64_t(ud->getBoolForKey("b"));
    for (const char* key : {"i", "level"}) sum += uint64_t(int64_t(ud->getIntegerForKey(key)));
    const float f = ud->getFloatForKey("f");
    const double d = ud->getDoubleForKey("d");
    uint32_t fbits;
    uint64_t dbits;
    std::memcpy(&fbits, &f, sizeof fbits);
    std::memcpy(&dbits, &d, sizeof dbits);
    sum += fbits + dbits;
    sum += ud->getStringForKey("s").size() + ud->getStringForKey("name").size();
    sum += uint64_t(ud->getDataForKey("x").getSize()) + uint64_t(int64_t(ud->getIntegerForKey("empty", 3)));
    volatile uint64_t sink = sum;
    ud->setIntegerForKey("i", 5);
    ud->deleteValueForKey("s");
    ud->flush();
    ge2d::UserDefault::destroyInstance();
    (void)sink;
    return 0;
}
