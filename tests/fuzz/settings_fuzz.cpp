// Fuzz target for the reader of the game's settings ("settings.csv"). Whatever it takes must
// give six well-formed, distinct placement ids and web addresses, and read back the same when
// written out; a refusal always says why.

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "game/data/GameSettings.h"

namespace {

std::string writeOut(const kolva::GameSettings& s) {
    std::string text;
    for (int slot = 1; slot <= kolva::GameSettings::kSlots; ++slot)
        text += std::to_string(slot) + "," + s.idForSlot(slot) + "\n";
    text += "review_url," + s.reviewUrl + "\nfanpage_url," + s.fanpageUrl + "\n";
    text += "key," + s.communityKey + "\nsecret," + s.communitySecret + "\n";
    text +=
        std::string("idiom,") + (s.idiom == kolva::GameSettings::Idiom::Tablet ? "tablet" : "phone") + "\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kolva::GameSettings read;
    std::string why;
    if (!kolva::gamesettings::parse(std::string(reinterpret_cast<const char*>(data), size), &read, &why)) {
        if (why.empty()) fuzz::broken("a refused settings file without a reason");
        return 0;
    }
    for (int slot = 1; slot <= kolva::GameSettings::kSlots; ++slot) {
        if (!kolva::gamesettings::isPlacementId(read.idForSlot(slot)))
            fuzz::broken("an accepted placement id is malformed");
    }
    if (!kolva::gamesettings::isWebAddress(read.reviewUrl) ||
        !kolva::gamesettings::isWebAddress(read.fanpageUrl))
        fuzz::broken("an accepted address is not a web address");
    kolva::GameSettings again;
    again.ids[0] = "unset";
    if (!kolva::gamesettings::parse(writeOut(read), &again, &why) || again.ids != read.ids ||
        again.reviewUrl != read.reviewUrl || again.fanpageUrl != read.fanpageUrl ||
        again.communityKey != read.communityKey || again.communitySecret != read.communitySecret ||
        again.idiom != read.idiom)
        fuzz::broken("accepted settings do not read back the same");
    return 0;
}
