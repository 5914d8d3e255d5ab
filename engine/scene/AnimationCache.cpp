/*
 * Creates one shared table of animations by name on first use and passes storing, removing and
 * looking up on to a map.
 */
#include "scene/AnimationCache.h"

#include <new>

#include "core/base/Log.h"
#include "scene/Animation.h"

namespace ge2d {

AnimationCache* AnimationCache::s_instance = nullptr;

AnimationCache* AnimationCache::getInstance() {
    if (!s_instance) s_instance = new (std::nothrow) AnimationCache();
    return s_instance;
}

void AnimationCache::destroyInstance() {
    // The pointer is nulled as well as released, so a later getInstance builds a new, empty cache.
    GE_SAFE_RELEASE_NULL(s_instance);
}

AnimationCache::~AnimationCache() = default;

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    if (!animation) {
        logMessage("ANIMATION: null animation for \"%s\" not stored", name.c_str());
        return;
    }
    _animations.insert(name, animation);
}

void AnimationCache::removeAnimation(const std::string& name) {
    _animations.erase(name);
}

Animation* AnimationCache::getAnimation(const std::string& name) const {
    return _animations.at(name);
}

}  // namespace ge2d
