#pragma once
// XML property lists <-> Value trees, on tinyxml2.
//
//   reading: string -> string, true/false -> boolean, integer -> integer (cut to 32 bits),
//            real -> double, dict -> map, array -> vector; data and date are skipped.
//   writing: integer, float and double -> integer/real, boolean -> true/false, string,
//            vector -> array, map -> dict (keys sorted); none, byte and integer-key maps
//            are left out.
// Numbers are read and written without the C locale, so files mean the same everywhere.

#include <cstddef>
#include <string>

#include "core/util/Value.h"

namespace ge2d::plist {

// Parses a whole XML property list. On success the root object is in *root (a map for a
// dict, a vector for an array). False, with the reason in *error, for anything that is not
// a well-formed property list: bad XML, unknown elements, malformed numbers, a dict key
// without a value, or nesting deeper than the limit.
bool parse(const char* data, size_t size, Value* root, std::string* error);

std::string writeDictionary(const ValueMap& dict);
std::string writeArray(const ValueVector& array);

}  // namespace ge2d::plist
