// Fuzz target for the migration of the legacy settings file "UserDefault.xml": the bytes are
// that file; a new UserDefault reads each kind of value through it (moving what it finds
// into the store and shrinking the file), sets and flushes, and goes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

    ge2d::UserDefault* ud = ge2d::UserDefault::getInstance();
    volatile int64_t sink =
        ud->getBoolForKey("b") + ud->getIntegerForKey("i") + ud->getIntegerForKey("level");
    sink = sink + static_cast<int64_t>(ud->getFloatForKey("f") + ud->getDoubleForKey("d"));
    sink = sink + static_cast<int64_t>(ud->getStringForKey("s").size() + ud->getStringForKey("name").size());
    sink = sink + ud->getDataForKey("x").getSize() + ud->getIntegerForKey("empty", 3);
    ud->setIntegerForKey("i", 5);
    ud->deleteValueForKey("s");
    ud->flush();
    ge2d::UserDefault::destroyInstance();
    (void)sink;
    return 0;
}
