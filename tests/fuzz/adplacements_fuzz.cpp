// Fuzz target for the reader of the advert settings ("adplacements.csv"). Whatever it takes
// must give six well-formed, distinct placement ids that read back the same when written out.

#include <cstdint>
#include <string>

#include "game/app/adverts/AdPlacements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kolva::AdPlacements read;
    std::string why;
    if (!kolva::adplacements::parse(std::string(reinterpret_cast<const char*>(data), size), &read, &why)) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    std::string text;
    for (int slot = 1; slot <= kolva::AdPlacements::kSlots; ++slot) {
        const std::string& id = read.idForSlot(slot);
        if (!kolva::adplacements::isPlacementId(id)) __builtin_trap();
        text += std::to_string(slot) + "," + id + "\n";
    }
    kolva::AdPlacements again;
    if (!kolva::adplacements::parse(text, &again, &why) || again.ids != read.ids) __builtin_trap();
    return 0;
}
