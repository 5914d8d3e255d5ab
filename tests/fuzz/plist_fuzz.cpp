// Fuzz target for the property-list reader. Whatever parses must also survive being
// written out and read again (the writer's output is always a readable property list).

#include <cstdint>
#include <string>

#include "core/files/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ge2d::Value root;
    std::string why;
    if (!ge2d::plist::parse(reinterpret_cast<const char*>(data), size, &root, &why)) return 0;
    const std::string text = root.getType() == ge2d::Value::Type::MAP
                                 ? ge2d::plist::writeDictionary(root.asValueMap())
                                 : ge2d::plist::writeArray(root.asValueVector());
    ge2d::Value again;
    if (!ge2d::plist::parse(text.data(), text.size(), &again, &why)) __builtin_trap();
    return 0;
}
