#pragma once
// Query texts of the SDK's GET requests. Every key and value is percent-encoded as UTF-8
// (letters, digits and "-._~" stay as they are, so plain identifiers arrive unchanged).

#include <string>
#include <utility>
#include <vector>

using WQParams = std::vector<std::pair<std::string, std::string>>;

std::string wqPercentEncode(const std::string& text);

// "k1=v1&k2=v2" in the given order; "" for no parameters.
std::string wqAssembleQuery(const WQParams& params);
