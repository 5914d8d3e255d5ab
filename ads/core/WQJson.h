#pragma once
// The SDK's dynamic values: server answers, the SDK configuration and stored records are
// JSON objects. Server values are read leniently: a missing key or a value of the wrong
// type gives the empty text or 0, never a failure.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

using WQJson = nlohmann::json;

namespace wqjson {

// Deepest nesting accepted from outside; deeper texts are refused before parsing.
constexpr int kMaxDepth = 64;

// Parses text from outside. False with a reason in *error for anything that is not JSON,
// that nests deeper than kMaxDepth, or that holds invalid UTF-8 in its strings.
bool parse(const std::string& text, WQJson* out, std::string* error);

// Compact and pretty forms; invalid UTF-8 in strings is replaced, never thrown.
std::string compact(const WQJson& value);
std::string pretty(const WQJson& value);

// The member of an object, or a shared null when value is not an object or lacks it.
const WQJson& member(const WQJson& value, const char* key);
bool has(const WQJson& value, const char* key);

// Text of a value: a string as is, an integer in decimal, a real in its shortest form,
// a boolean as "1"/"0"; null, containers and missing values give "".
std::string text(const WQJson& value);
inline std::string text(const WQJson& object, const char* key) {
    return text(member(object, key));
}

// Integer value as a server sends it: a number (cut to an integer, saturating), a text
// with a leading integer ("12", " 7x" -> 7), a boolean; anything else 0.
int64_t integer(const WQJson& value);
inline int64_t integer(const WQJson& object, const char* key) {
    return integer(member(object, key));
}

// True when the value is a number or a text (the kinds a server may use for numbers).
bool isScalar(const WQJson& value);

}  // namespace wqjson
