// Fuzz target for the preferences file. The bytes are the file: it is loaded as at
// start-up, changed, saved, and loaded again; what was saved must read back the same (the
// written text is compared, so NaN values count as equal).

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/files/PreferenceStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ge2d::PreferenceStore::Items items;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (ge2d::PreferenceStore::decode(text, &items) >= 0) {
        const std::string written = ge2d::PreferenceStore::encode(items);
        ge2d::PreferenceStore::Items again;
        if (ge2d::PreferenceStore::decode(written, &again) != 0)
            fuzz::broken("written text has malformed lines");
        if (ge2d::PreferenceStore::encode(again) != written)
            fuzz::broken("written text reads back different");
    }

    const std::string path = fuzz::scratchFolder() + "preferences";
    fuzz::writeFile(path, data, size);
    ge2d::PreferenceStore store(path);
    store.load();
    store.set("fuzz-marker", int32_t{7});
    const std::string key(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
    store.set(key, std::string(text, 0, size < 64 ? size : 64));
    if (!store.save()) fuzz::broken("save failed in a writable folder");
    ge2d::PreferenceStore reread(path);
    reread.load();
    for (const std::string& name : {std::string("fuzz-marker"), key}) {
        const ge2d::PreferenceStore::Item* a = store.find(name);
        const ge2d::PreferenceStore::Item* b = reread.find(name);
        if (!a || !b || *a != *b) fuzz::broken("a saved value did not read back");
    }
    return 0;
}
