#pragma once
// zuLogo: the first screen. White, the logo in the middle for 2 s, then the load callback
// (sheets, data, sounds), a 1 s fade, the leave callback (which picks the next screen), and
// the logo's texture is dropped.

#include <functional>

#include "scene/Node.h"

namespace ge2d {
class Scene;
}

class zuLogo : public ge2d::Node {
public:
    static zuLogo* create();
    ~zuLogo() override;
    void Init(const std::function<void()>& load, const std::function<void()>& leave);
    ge2d::Scene* GetScene() const { return m_scene; }
    // The logo's image file for a language code of zuDisplay.
    static const char* LogoFile(int languageCode);

private:
    zuLogo() = default;
    ge2d::Scene* m_scene = nullptr;
};
