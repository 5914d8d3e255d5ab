#pragma once
// The game's settings file "settings.csv" in the resource pack: one "name,value" a line;
// blank lines and lines starting with '#' are skipped; each name at most once; a name left
// out keeps its default.
//   1 .. 6        the ad SDK's placement id of each rewarded-advert slot: 19 letters and
//                 digits, no two slots alike
//   review_url    the store's review page; fanpage_url  the maker's fan page (http or https)
//   key, secret   the community service's application key (10 letters and digits) and
//                 secret (40 lower-case hexadecimal digits); empty: none. Never logged.
//   idiom         "phone" or "tablet": how the share sheet shows
// The build writes the SDK's shipped list from the same file (tools/promolist), so the game
// and the SDK name the same placements.
//
// The parser is inline so the build tool and the fuzz target use this very code.

#include <array>
#include <cctype>
#include <map>
#include <string>

#include "game/rules/GameDefaults.h"

namespace kolva {

struct GameSettings {
    static constexpr int kSlots = adslot::kCount;
    static constexpr size_t kIdLength = 19;
    static constexpr size_t kMaxFileBytes = 64 * 1024;
    static constexpr size_t kMaxUrlLength = 512;
    static constexpr size_t kKeyLength = 10;
    static constexpr size_t kSecretLength = 40;

    enum class Idiom { Phone, Tablet };

    std::array<std::string, kSlots> ids = {"Pq4RtmUe7WbNcXs2Lk9", "Zd6HwEy1ToGfKa8VnRc",
                                           "Bk3NpQv5MsJd7XeLh2F", "Yf9CuTx4GrWm1DoHs6K",
                                           "Ej2KsNa8VcPb5ZtQw3M", "Gt7LmXh3RdYe9SuBn1P"};
    std::string reviewUrl = "https://kolva.example.org/review";
    std::string fanpageUrl = "https://kolva.example.org/fans";
    std::string communityKey;
    std::string communitySecret;
    Idiom idiom = Idiom::Phone;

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

namespace gamesettings {

inline std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

inline bool allOf(const std::string& s, size_t length, int (*accept)(int)) {
    if (s.size() != length) return false;
    for (char c : s)
        if (!accept(static_cast<unsigned char>(c))) return false;
    return true;
}

inline int isLowerHex(int c) {
    return std::isdigit(c) || (c >= 'a' && c <= 'f');
}

inline bool isPlacementId(const std::string& id) {
    return allOf(id, GameSettings::kIdLength, std::isalnum);
}

// An http or https address of printable characters without spaces.
inline bool isWebAddress(const std::string& url) {
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web || url.size() > GameSettings::kMaxUrlLength || url.size() <= 8) return false;
    for (char c : url)
        if (!std::isgraph(static_cast<unsigned char>(c))) return false;
    return true;
}

// One "name,value" row into *into; false with the reason in *why. The key and the secret
// never appear in a reason.
inline bool readRow(const std::string& name, const std::string& value, GameSettings* into, std::string* why) {
    if (name.size() == 1 && name[0] >= '1' && name[0] < '1' + GameSettings::kSlots) {
        if (!isPlacementId(value)) {
            *why = "placement id \"" + value + "\" is not 19 letters and digits";
            return false;
        }
        into->ids[size_t(name[0] - '1')] = value;
    } else if (name == "review_url" || name == "fanpage_url") {
        if (!isWebAddress(value)) {
            *why = name + " \"" + value + "\" is not an http or https address";
            return false;
        }
        (name == "review_url" ? into->reviewUrl : into->fanpageUrl) = value;
    } else if (name == "key") {
        if (!value.empty() && !allOf(value, GameSettings::kKeyLength, std::isalnum)) {
            *why = "the key is not 10 letters and digits";
            return false;
        }
        into->communityKey = value;
    } else if (name == "secret") {
        if (!value.empty() && !allOf(value, GameSettings::kSecretLength, isLowerHex)) {
            *why = "the secret is not 40 lower-case hexadecimal digits";
            return false;
        }
        into->communitySecret = value;
    } else if (name == "idiom") {
        if (value != "phone" && value != "tablet") {
            *why = "idiom \"" + value + "\" is not phone or tablet";
            return false;
        }
        into->idiom = value == "tablet" ? GameSettings::Idiom::Tablet : GameSettings::Idiom::Phone;
    } else {
        *why = "unknown setting \"" + name + "\"";
        return false;
    }
    return true;
}

// Reads the settings text over the defaults. On success fills *out; on failure leaves it
// alone and says why (with the line number) in *why.
inline bool parse(const std::string& text, GameSettings* out, std::string* why) {
    if (text.size() > GameSettings::kMaxFileBytes) {
        *why = "larger than " + std::to_string(GameSettings::kMaxFileBytes) + " bytes";
        return false;
    }
    GameSettings read;
    std::map<std::string, int> seen;  // each name read, and its line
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
            *why = at + "expected \"name,value\"";
            return false;
        }
        const std::string name = trimmed(row.substr(0, comma));
        if (!readRow(name, trimmed(row.substr(comma + 1)), &read, why)) {
            *why = at + *why;
            return false;
        }
        const auto first = seen.emplace(name, line);
        if (!first.second) {
            *why = at + "\"" + name + "\" is given on line " + std::to_string(first.first->second) + " too";
            return false;
        }
    }
    for (int slot = 1; slot < GameSettings::kSlots; ++slot) {
        for (int other = slot + 1; other <= GameSettings::kSlots; ++other) {
            if (read.idForSlot(slot) == read.idForSlot(other)) {
                *why = "placement id " + read.idForSlot(slot) + " is given to slots " + std::to_string(slot) +
                       " and " + std::to_string(other);
                return false;
            }
        }
    }
    *out = std::move(read);
    return true;
}

}  // namespace gamesettings

// The settings file's name in the resource pack.
constexpr const char* kGameSettingsFile = "settings.csv";

// Reads the settings file through the file utilities (the resource pack first) into *out,
// never more than GameSettings::kMaxFileBytes of it: a longer one is refused unread. False,
// with one "SETTINGS:" log line, when it is missing, longer or malformed; *out then keeps
// what it held (the defaults, for a fresh record).
bool loadGameSettings(GameSettings* out);

}  // namespace kolva
