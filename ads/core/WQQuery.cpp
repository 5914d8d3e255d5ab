/*
 * Builds percent-encoded query texts from ordered key and value pairs.
 */
#include "ads/core/WQQuery.h"

#include "core/util/Utils.h"

std::string wqPercentEncode(const std::string& text) {
    // Taken as unsigned, the bytes of a non-ASCII character fall outside every range, so each is
    // escaped by itself.
    const auto reserved = [](unsigned char c) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        return !plain;
    };
    return ge2d::escapeBytes(text, reserved, "%", true);
}

std::string wqAssembleQuery(const WQParams& params) {
    std::string out;
    // An empty value keeps its "=": {q, "a&b"}, {n, ""} gives "q=a%26b&n=".
    for (const auto& [key, value] : params) {
        if (!out.empty()) out += '&';
        out += wqPercentEncode(key);
        out += '=';
        out += wqPercentEncode(value);
    }
    return out;
}
