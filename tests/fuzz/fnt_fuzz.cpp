// Fuzz target for the bitmap-font control file, text and binary forms. A parse that
// succeeds must hold only what it reports: every definition in the character set, an
// image name that stays beside the font.

#include <cstdint>
#include <string>

#include "core/base/AutoreleasePool.h"
#include "text/FontFNT.h"

namespace {
bool climbsOut(const std::string& path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ge2d::BMFontConfiguration* config =
        ge2d::BMFontConfiguration::createWithData(data, size, "fonts/fuzz.fnt");
    if (config) {
        for (const ge2d::BMFontDef& def : config->getFontDefs())
            if (config->getCharacterSet().count(def.charID) == 0) __builtin_trap();
        const std::string& image = config->getAtlasName();
        if (!image.empty() && (climbsOut(image) || image.rfind("fonts/", 0) != 0)) __builtin_trap();
    }
    ge2d::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
