#pragma once
// The game's rewarded-advert slots and the ad SDK's placement id of each, from the settings
// file "adplacements.csv" in the resource pack. One line a slot, "slot,placement id"; blank
// lines and lines starting with '#' are skipped; slots 1 to 6 each once; an id is exactly 19
// letters and digits and no two slots share one. The build writes the SDK's shipped list from
// the same file (tools/promolist), so the game and the SDK name the same placements.
//
// The parser is inline so the build tool and the fuzz target use this very code.

#include <array>
#include <cctype>
#include <string>

namespace kolva {

struct AdPlacements {
    static constexpr int kSlots = 6;
    static constexpr size_t kIdLength = 19;
    static constexpr size_t kMaxFileBytes = 64 * 1024;

    std::array<std::string, kSlots> ids;  // slot 1 first

    // The slot's placement id; "" for a slot outside 1..6.
    const std::string& idForSlot(int slot) const {
        static const std::string kNone;
        return slot >= 1 && slot <= kSlots ? ids[size_t(slot - 1)] : kNone;
    }
    // The ids in slot order, joined by commas: the SDK's list of rewarded scenes.
    std::string joined() const {
        std::string out;
        for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
        return out;
    }
};

namespace adplacements {

inline std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

inline bool isPlacementId(const std::string& id) {
    if (id.size() != AdPlacements::kIdLength) return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Reads the settings text. On success fills *out; on failure leaves it alone and says why
// (with the line number) in *why.
inline bool parse(const std::string& text, AdPlacements* out, std::string* why) {
    if (text.size() > AdPlacements::kMaxFileBytes) {
        *why = "larger than " + std::to_string(AdPlacements::kMaxFileBytes) + " bytes";
        return false;
    }
    AdPlacements read;
    size_t start = 0;
    for (int line = 1; start <= text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string row = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (row.empty() || row[0] == '#') continue;
        const std::string at = "line " + std::to_string(line) + ": ";
        const size_t comma = row.find(',');
        if (comma == std::string::npos || row.find(',', comma + 1) != std::string::npos) {
            *why = at + "expected \"slot,placement id\"";
            return false;
        }
        const std::string slot = trimmed(row.substr(0, comma));
        const std::string id = trimmed(row.substr(comma + 1));
        if (slot.size() != 1 || slot[0] < '1' || slot[0] > '0' + AdPlacements::kSlots) {
            *why = at + "slot \"" + slot + "\" is not 1 to " + std::to_string(AdPlacements::kSlots);
            return false;
        }
        if (!isPlacementId(id)) {
            *why = at + "placement id \"" + id + "\" is not 19 letters and digits";
            return false;
        }
        std::string& entry = read.ids[size_t(slot[0] - '1')];
        if (!entry.empty()) {
            *why = at + "slot " + slot + " appears twice";
            return false;
        }
        for (const std::string& other : read.ids) {
            if (other == id) {
                *why = at + "placement id " + id + " is given to two slots";
                return false;
            }
        }
        entry = id;
    }
    for (int slot = 1; slot <= AdPlacements::kSlots; ++slot) {
        if (read.ids[size_t(slot - 1)].empty()) {
            *why = "slot " + std::to_string(slot) + " has no placement id";
            return false;
        }
    }
    *out = std::move(read);
    return true;
}

}  // namespace adplacements

// The settings file's name in the resource pack.
constexpr const char* kAdPlacementsFile = "adplacements.csv";

// Reads the settings file through the file utilities (the resource pack first). False, with
// one "ADS:" log line, when it is missing or malformed; *out is then left alone.
bool loadAdPlacements(AdPlacements* out);

}  // namespace kolva
