#include "game/display/zuDisplay.h"

#include <algorithm>

#include "core/base/Log.h"
#include "core/util/Utils.h"
#include "director/Director.h"
#include "game/data/GameData.h"
#include "game/display/SoundManager.h"
#include "game/data/GameLanguage.h"
#include "platform/Device.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Shaders.h"
#include "scene/Animation.h"
#include "scene/CascadeBoundingBox.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrameCache.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/Animate.h"
#include "scene/actions/PropertyActions.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerKeyboard.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/Touch.h"
#include "text/Label.h"
#include "ui/Scale9Sprite.h"

using namespace ge2d;

namespace {

zuDisplay* s_display = nullptr;

// Scales only red, green and blue, so a channel of 0.8 becomes 0.6; the result comes from the
// texture alone, without the sprite's own tint or opacity.
const char* const kDarkFragment =
    "\n#ifdef GL_ES\n precision mediump float; \n#endif\n varying vec4 v_fragmentColor; varying vec2 "
    "v_texCoord; void main(void) { vec4 c = texture2D(GE_Texture0, v_texCoord); gl_FragColor.x = c.r * "
    "0.75; gl_FragColor.y = c.g * 0.75; gl_FragColor.z = c.b * 0.75; gl_FragColor.w = c.w; }";

// The toast's panel is the label plus this margin.
const Size kToastMargin(48, 25);

}  // namespace

Sprite* NewFrameSprite(const std::string& name) {
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name)) {
        if (Sprite* sprite = Sprite::createWithSpriteFrame(frame)) return sprite;
    }
    logMessage("DISPLAY: no frame \"%s\"", name.c_str());
    return Sprite::create();
}

Node* NewNineSlice(const std::string& name, float width, float height) {
    if (ui::Scale9Sprite* panel = ui::Scale9Sprite::createWithSpriteFrameName(name)) {
        panel->setPreferredSize(Size(width, height));
        return panel;
    }
    return Node::create();
}

Label* NewBMLabel(const std::string& text) {
    if (Label* label = Label::createWithBMFont("bm_font_1.fnt", text)) return label;
    logMessage("DISPLAY: no label in \"bm_font_1.fnt\"");
    return Label::create();
}

// Pointers taken earlier from the three GetInstance calls dangle after this and must be fetched
// again.
void ResetPlayLayer() {
    zuDisplay::DestroyInstance();
    SoundManager::DestroyInstance();
    GameData::DestroyInstance();
}

zuDisplay* zuDisplay::GetInstance() {
    if (!s_display) s_display = new zuDisplay();
    return s_display;
}

void zuDisplay::DestroyInstance() {
    delete s_display;
    s_display = nullptr;
}

zuDisplay::zuDisplay() {
    // Read once: a later change of window size is not seen until the instance is destroyed and
    // made again. A width of 640 gives a centre x of 320.
    const Size win = Director::getInstance()->getWinSize();
    m_width = win.width;
    m_height = win.height;
    m_cx = m_width * 0.5f;
    m_cy = m_height * 0.5f;
    m_language = ApplicationLanguageCode();
}

zuDisplay::~zuDisplay() {
    if (m_toast) {
        // Stopped before the release because the hide step holds a bare pointer to the toast.
        m_toast->stopAllActions();
        m_toast->removeFromParent();
        m_toast->release();
    }
    if (m_darkState) m_darkState->release();
}

Label* zuDisplay::NewLabel(const std::string& text, int size) {
    // Chosen when the label is made, so a later SetLanguageCode affects new labels only; the
    // shared toast label keeps its first font.
    const char* font = GetFontName();
    // Drawn plainly in every language: an outline in the text's own colour only thickens
    // the strokes, and closes the gaps of dense Chinese glyphs into blots.
    if (Label* label = Label::createWithTTF(text, font, static_cast<float>(size))) return label;
    logMessage("DISPLAY: no label in \"%s\" (size %d)", font, size);
    return Label::create();
}

void zuDisplay::MakeToast() {
    m_toast = Node::create();
    // This reference keeps the toast alive while it has no parent, between two showings.
    m_toast->retain();
    m_toastPanel = ui::Scale9Sprite::createWithSpriteFrameName("tip_bottom.png");
    if (!m_toastPanel) {
        logMessage("DISPLAY: no toast panel \"tip_bottom.png\"");
        m_toastPanel = ui::Scale9Sprite::create();
    }
    m_toast->addChild(m_toastPanel);
    m_toastLabel = NewLabel("", 32);
    m_toast->addChild(m_toastLabel);
    SizeToastPanel();
}

void zuDisplay::SizeToastPanel() {
    const Size label = m_toastLabel->getContentSize();
    // A label of 200 by 40 gives a panel of 248 by 65.
    m_toastPanel->setPreferredSize(
        Size(label.width + kToastMargin.width, label.height + kToastMargin.height));
}

Node* zuDisplay::NewTipNode(const std::string& text) {
    if (!m_toast) MakeToast();
    // The hide step of an earlier showing, if still waiting, would cut the new one short.
    m_toast->stopAllActions();
    m_toast->removeFromParent();
    m_toast->setVisible(true);
    // MoveBy is relative, so without this reset a showing would start where the last rise ended.
    m_toast->setPosition(Vec2(0, 0));
    Node* toast = m_toast;
    m_toast->runAction(Sequence::create(MoveBy::create(3.0f, Vec2(0, 100)),
                                        CallFunc::create([toast] { toast->setVisible(false); }), nullptr));
    m_toastLabel->setString(text);
    // Must follow setString, since the panel takes its size from the new text.
    SizeToastPanel();
    return m_toast;
}

void zuDisplay::ShowAlert(const std::string& text) {
    GameData::GetInstance()->ShowMessageBox(text, "");
}

bool zuDisplay::IsTouchInNode(Touch* touch, Node* node) {
    if (!touch || !node) return false;
    return getCascadeBoundingBox(node).containsPoint(touch->getLocation());
}

void zuDisplay::OnBackKey(Node* owner, std::function<void()> action) {
    EventListenerKeyboard* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [action = std::move(action)](EventKeyboard::KeyCode key, Event* event) {
        if (key != EventKeyboard::KeyCode::KEY_BACK) return;
        // Stopped before the action runs, so one press cannot also trigger the back handler of a
        // screen underneath.
        event->stopPropagation();
        action();
    };
    owner->getEventDispatcher()->addListenerWithSceneGraphPriority(keys, owner);
}

void zuDisplay::SwallowTouches(Node* owner) {
    EventListenerTouchOneByOne* shield = EventListenerTouchOneByOne::create();
    shield->setSwallowTouches(true);
    // Returning true claims the touch, and swallowing then withholds it from listeners behind;
    // children drawn above the owner still get it first.
    shield->onTouchBegan = [](Touch*, Event*) { return true; };
    owner->getEventDispatcher()->addListenerWithSceneGraphPriority(shield, owner);
}

Animate* zuDisplay::NewFrameAnimate(const std::string& pattern, int count) {
    Animation* animation = Animation::create();
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    for (int i = 0; i < count; ++i) {
        // The pattern needs one integer conversion: "a%d.png" with count 3 asks for a0.png, a1.png
        // and a2.png, 0.3 s in all.
        animation->addSpriteFrame(cache->getSpriteFrameByName(formatString(pattern.c_str(), i)));
    }
    animation->setDelayPerUnit(0.1f);
    return Animate::create(animation);
}

GLProgramState* zuDisplay::GetDarkProgramState() {
    if (m_darkState) return m_darkState;
    GLProgram* program =
        GLProgram::createWithByteArrays(shaders::positionTextureColorNoMVPVert, kDarkFragment);
    if (!program) {
        logMessage("DISPLAY: the pressed-button program does not build");
        // A failure is not remembered, so the next call tries and logs again; zuButton keeps its
        // normal look when it gets null.
        return nullptr;
    }
    m_darkState = GLProgramState::getOrCreateWithGLProgram(program);
    // Held here so the state survives while no button is pressed.
    if (m_darkState) m_darkState->retain();
    return m_darkState;
}
