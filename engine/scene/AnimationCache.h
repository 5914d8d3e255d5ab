#pragma once
// AnimationCache: the process-wide table of animations by name.

#include <string>

#include "core/base/Map.h"
#include "core/base/Ref.h"

namespace ge2d {

class Animation;

class AnimationCache : public Ref {
public:
    static AnimationCache* getInstance();
    static void destroyInstance();

    ~AnimationCache() override;

    // Stores (retains) the animation under the name, replacing any stored there.
    void addAnimation(Animation* animation, const std::string& name);
    void removeAnimation(const std::string& name);
    // Null when no animation is stored under the name.
    Animation* getAnimation(const std::string& name) const;

private:
    AnimationCache() = default;

    Map<std::string, Animation*> _animations;

    static AnimationCache* s_instance;
};

}  // namespace ge2d
