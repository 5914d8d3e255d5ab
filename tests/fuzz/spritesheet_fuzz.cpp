// Fuzz target for sprite-sheet property lists through SpriteFrameCache: the bytes are a
// sheet's .plist; what parses is added as a sheet (without a texture, so no GL is needed)
// and every frame and alias it named is looked up and measured.

#include <cstdint>
#include <string>

#include "core/base/AutoreleasePool.h"
#include "core/files/PropertyList.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ge2d::Value root;
    std::string why;
    if (!ge2d::plist::parse(reinterpret_cast<const char*>(data), size, &root, &why) ||
        root.getType() != ge2d::Value::Type::MAP) {
        return 0;
    }
    ge2d::ValueMap dictionary = root.asValueMap();
    ge2d::SpriteFrameCache* cache = ge2d::SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithDictionary(dictionary, nullptr);

    volatile float sink = 0;
    auto frames = dictionary.find("frames");
    if (frames != dictionary.end() && frames->second.getType() == ge2d::Value::Type::MAP) {
        for (const auto& [name, entry] : frames->second.asValueMap()) {
            ge2d::SpriteFrame* frame = cache->getSpriteFrameByName(name);
            if (frame) sink = sink + frame->getRect().size.width + frame->getOffset().x;
            if (entry.getType() != ge2d::Value::Type::MAP) continue;
            auto aliases = entry.asValueMap().find("aliases");
            if (aliases == entry.asValueMap().end() || aliases->second.getType() != ge2d::Value::Type::VECTOR)
                continue;
            for (const ge2d::Value& alias : aliases->second.asValueVector()) {
                if (ge2d::SpriteFrame* f = cache->getSpriteFrameByName(alias.asString()))
                    sink = sink + f->getOriginalSize().height;
            }
        }
    }
    ge2d::SpriteFrameCache::destroyInstance();
    ge2d::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
