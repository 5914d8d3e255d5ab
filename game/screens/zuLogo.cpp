/*
 * Shows a logo centred on a white screen in a scene of its own and runs the caller's start-up work
 * while it is up. One action sequence on the logo sprite sets the order: hold, load, fade, leave,
 * then texture removal and the game start report.
 */
#include "game/screens/zuLogo.h"

#include "core/base/Log.h"
#include "director/Director.h"
#include "game/data/GameLanguage.h"
#include "game/display/zuDisplay.h"
#include "game/screens/zuAgent.h"
#include "renderer/TextureCache.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"

using namespace ge2d;

zuLogo* zuLogo::create() {
    zuLogo* logo = new (std::nothrow) zuLogo();
    if (logo && logo->init()) {
        logo->autorelease();
        return logo;
    }
    delete logo;
    return nullptr;
}

zuLogo::~zuLogo() = default;

const char* zuLogo::LogoFile(int languageCode) {
    return ByLanguage(languageCode, "logo_en.png", "logo.png", "logo_hant.png");
}

void zuLogo::Init(const std::function<void()>& load, const std::function<void()>& leave) {
    m_scene = Scene::create();
    m_scene->addChild(this);
    // Order -1 keeps the white layer behind the logo, which is added at the default order.
    addChildWithZOrder(LayerColor::createWithColor(Color4B(255, 255, 255, 255)), -1);
    const std::string file = LogoFile(zuDisplay::GetInstance()->GetLanguageCode());
    // No sheet is loaded yet: the logo is an image file of its own.
    Sprite* logo = Sprite::createWithFile(file);
    // An empty sprite takes the place of a missing image, because the sequence below runs on it:
    // without a sprite, neither load nor leave would be called.
    if (!logo) {
        logMessage("LOGO: no image \"%s\"", file.c_str());
        logo = Sprite::create();
    }
    const Size win = Director::getInstance()->getWinSize();
    logo->setPosition(Vec2(win.width / 2, win.height / 2));
    addChild(logo);
    // Load is called at 2 s, the fade ends 1 s of action time later, and leave follows. The
    // callbacks are captured by value, since they run long after Init has returned and its
    // reference parameters may be gone.
    logo->runAction(Sequence::create(DelayTime::create(2.0f), CallFunc::create([load] {
                                         if (load) load();
                                     }),
                                     FadeOut::create(1.0f), CallFunc::create([leave] {
                                         if (leave) leave();
                                     }),
                                     CallFunc::create([file] {
                                         Director::getInstance()->getTextureCache()->removeTextureForKey(
                                             file);
                                         zuAgent::ReportGameStart();
                                     }),
                                     nullptr));
}
