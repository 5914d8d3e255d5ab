// Fuzz target for the preferences file. The bytes are the file: it is loaded as at
// start-up, changed, saved, and loaded again; what was saved must read back the same (the
// written text is compared, so NaN values count as equal). A version 2 text read whole
// proves itself: none of its cuts reads whole. A damaged file is kept aside whole, and what
// the load kept of it is on disk when the load returns.

#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "core/files/PreferenceStore.h"

namespace {

using ge2d::PreferenceStore;

bool holdsControl(const std::string& s) {
    for (unsigned char c : s) {
        if (c < ' ' || c == 0x7f) return true;
    }
    return false;
}

// Decodes; true when the text is a preference file read whole and without a malformed line.
bool readsWhole(const std::string& text, PreferenceStore::Items* items) {
    PreferenceStore::Ending ending = PreferenceStore::Ending::Whole;
    return PreferenceStore::decode(text, items, &ending) == 0 && ending == PreferenceStore::Ending::Whole;
}

void checkText(const std::string& text) {
    PreferenceStore::Items items;
    const bool whole = readsWhole(text, &items);
    for (const auto& entry : items) {
        if (holdsControl(entry.first)) fuzz::broken("a key with a control byte was read");
    }
    if (PreferenceStore::decode(text, &items) < 0) return;
    const std::string written = PreferenceStore::encode(items);
    PreferenceStore::Items again;
    if (!readsWhole(written, &again)) fuzz::broken("written text does not read whole");
    if (PreferenceStore::encode(again) != written) fuzz::broken("written text reads back different");
    // The closing line's promise, on texts small enough to try every cut.
    if (whole && text.rfind("kolva-preferences 2\n", 0) == 0 && text.size() <= 4096) {
        for (size_t cut = 0; cut < text.size(); ++cut) {
            PreferenceStore::Items part;
            if (readsWhole(text.substr(0, cut), &part)) fuzz::broken("a cut version 2 text reads whole");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkText(text);

    const std::string path = fuzz::scratchFolder() + "preferences";
    std::remove((path + ".bad").c_str());
    fuzz::writeFile(path, data, size);
    PreferenceStore::Items items;
    const int malformed = PreferenceStore::decode(text, &items);
    const bool damaged = !readsWhole(text, &items);
    ge2d::files::OwnFiles run;  // each input a run of its own, and the reread another
    PreferenceStore store(path, run);
    store.load();
    if (damaged && fuzz::readFile(path + ".bad") != text)
        fuzz::broken("a damaged file was not kept aside whole");
    if (!damaged && fuzz::readFile(path) != text) fuzz::broken("a sound file was changed by a load");
    if (damaged && malformed >= 0) {
        PreferenceStore::Items onDisk;
        if (!readsWhole(fuzz::readFile(path), &onDisk) ||
            PreferenceStore::encode(onDisk) != PreferenceStore::encode(items))
            fuzz::broken("what a load kept of a damaged file is not on disk");
    }

    store.set("fuzz-marker", int32_t{7});
    const std::string key(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
    store.set(key, std::string(text, 0, size < 64 ? size : 64));
    if (holdsControl(key) && store.find(key)) fuzz::broken("a key with a control byte was taken");
    if (!store.save()) fuzz::broken("save failed in a writable folder");
    ge2d::files::OwnFiles nextRun;
    PreferenceStore reread(path, nextRun);
    reread.load();
    for (const std::string& name : {std::string("fuzz-marker"), key}) {
        const PreferenceStore::Item* a = store.find(name);
        const PreferenceStore::Item* b = reread.find(name);
        if (!a && !b && holdsControl(name)) continue;
        if (!a || !b || *a != *b) fuzz::broken("a saved value did not read back");
    }
    return 0;
}
