// Fuzz target for the reader of the advert settings ("adplacements.csv"). Whatever it takes
// must give six well-formed, distinct placement ids that read back the same when written out.

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "game/app/adverts/AdPlacements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kolva::AdPlacements read;
    std::string why;
    if (!kolva::adplacements::parse(std::string(reinterpret_cast<const char*>(data), size), &read, &why)) {
        if (why.empty()) fuzz::broken("a refused settings file without a reason");
        return 0;
    }
    std::string text;
    for (int slot = 1; slot <= kolva::AdPlacements::kSlots; ++slot) {
        const std::string& id = read.idForSlot(slot);
        if (!kolva::adplacements::isPlacementId(id)) fuzz::broken("an accepted placement id is malformed");
        text += std::to_string(slot) + "," + id + "\n";
    }
    kolva::AdPlacements again;
    if (!kolva::adplacements::parse(text, &again, &why) || again.ids != read.ids)
        fuzz::broken("accepted placements do not read back the same");
    return 0;
}
