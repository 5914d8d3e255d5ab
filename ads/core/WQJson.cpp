/*
 * Turns text from outside into JSON values and reads those values whatever kind they turn out to
 * be. Parsing refuses deep nesting first and hands only the remaining texts to nlohmann's parser.
 * The lookup by key answers a shared null for what is absent, and the conversions turn that null
 * into "" or 0, so callers can chain a lookup and a conversion without checking in between.
 */
#include "ads/core/WQJson.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace wqjson {
namespace {

// Nesting depth outside strings; stops counting once past the limit.
bool nestsTooDeep(const std::string& text) {
    // The count may fall below zero on surplus closing brackets; the parser refuses such a text at
    // the first of them, so it needs no check here.
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{') {
            // 64 open brackets pass, the 65th ends the scan.
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

const WQJson kNull;

}  // namespace

bool parse(const std::string& text, WQJson* out, std::string* error) {
    if (nestsTooDeep(text)) {
        *error = "nested deeper than " + std::to_string(kMaxDepth);
        return false;
    }
    // With exceptions off the parser answers a discarded value instead of throwing; *out stays
    // untouched on failure.
    WQJson value = WQJson::parse(text, nullptr, false);
    if (value.is_discarded()) {
        *error = "not JSON";
        return false;
    }
    *out = std::move(value);
    return true;
}

std::string compact(const WQJson& value) {
    return value.dump(-1, ' ', false, WQJson::error_handler_t::replace);
}

std::string pretty(const WQJson& value) {
    return value.dump(2, ' ', false, WQJson::error_handler_t::replace);
}

// The result refers into value or to kNull, so value must outlive it.
const WQJson& member(const WQJson& value, const char* key) {
    if (!value.is_object()) return kNull;
    auto it = value.find(key);
    return it == value.end() ? kNull : *it;
}

bool has(const WQJson& value, const char* key) {
    return value.is_object() && value.contains(key);
}

std::string text(const WQJson& value) {
    switch (value.type()) {
        case WQJson::value_t::string:
            return value.get_ref<const std::string&>();
        case WQJson::value_t::number_integer:
            return std::to_string(value.get<int64_t>());
        case WQJson::value_t::number_unsigned:
            return std::to_string(value.get<uint64_t>());
        case WQJson::value_t::number_float:
            return value.dump();
        case WQJson::value_t::boolean:
            return value.get<bool>() ? "1" : "0";
        default:
            return "";
    }
}

int64_t integer(const WQJson& value) {
    switch (value.type()) {
        case WQJson::value_t::number_integer:
            return value.get<int64_t>();
        // The parser stores non-negative integers as unsigned, so a plain 12 comes this way.
        case WQJson::value_t::number_unsigned: {
            uint64_t v = value.get<uint64_t>();
            return v > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                     : int64_t(v);
        }
        case WQJson::value_t::number_float: {
            double d = value.get<double>();
            if (std::isnan(d)) return 0;
            // The cut-offs lie just inside the int64_t range (about 9.22e18), because converting a
            // real beyond that range is undefined.
            if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
            if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
            return int64_t(d);
        }
        case WQJson::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case WQJson::value_t::string: {
            const std::string& s = value.get_ref<const std::string&>();
            errno = 0;
            char* end = nullptr;
            long long v = std::strtoll(s.c_str(), &end, 10);
            // No digits were read: "abc" gives 0, while "12.7" gives 12.
            if (end == s.c_str()) return 0;
            return v;  // strtoll saturates on overflow
        }
        default:
            return 0;
    }
}

bool isScalar(const WQJson& value) {
    return value.is_number() || value.is_string();
}

}  // namespace wqjson
