/*
 * Turns one touch into at most one click. OnTouchBegan decides whether the button takes the touch,
 * OnTouchMoved may let it go, and OnTouchEnded clicks only if the button is still pressed and the
 * finger lifts inside it. m_pressed carries that state between the handlers, and ShowPressed and
 * RestoreLook change the look in step with it.
 */
#include "game/display/zuButton.h"

#include <new>

#include "game/data/DataUtils.h"
#include "game/display/SoundManager.h"
#include "game/display/zuDisplay.h"
#include "renderer/GLProgramState.h"
#include "scene/CascadeBoundingBox.h"
#include "scene/Sprite.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/Touch.h"

using namespace ge2d;

namespace {
constexpr float kPressedScale = 0.95f;
}  // namespace

zuButton::zuButton() {
    m_listener = EventListenerTouchOneByOne::create();
    m_listener->setSwallowTouches(true);
    m_listener->onTouchBegan = [this](Touch* t, Event* e) { return OnTouchBegan(t, e); };
    m_listener->onTouchMoved = [this](Touch* t, Event* e) { OnTouchMoved(t, e); };
    m_listener->onTouchEnded = [this](Touch* t, Event* e) { OnTouchEnded(t, e); };
    m_listener->onTouchCancelled = [this](Touch* t, Event* e) { OnTouchCancelled(t, e); };
    // The listener is tied to this node, so it follows the node's drawing order.
    if (EventDispatcher* dispatcher = getEventDispatcher()) {
        dispatcher->addListenerWithSceneGraphPriority(m_listener, this);
    }
}

zuButton::~zuButton() {
    if (m_savedState) m_savedState->release();
    clickCallback = nullptr;
    buttonCallback = nullptr;
}

zuButton* zuButton::create(const std::string& frameName, const ClickCallback& onClick) {
    auto* button = new (std::nothrow) zuButton();
    if (!button) return nullptr;
    button->init();
    button->Init(frameName, onClick);
    button->autorelease();
    return button;
}

void zuButton::Init(const std::string& frameName, const ClickCallback& onClick) {
    clickCallback = onClick;
    // Without a frame name there is no sprite: HitTest then measures the node itself and press
    // mode 2 changes nothing.
    if (frameName.empty()) return;
    m_sprite = NewFrameSprite(frameName);
    m_savedState = m_sprite->getGLProgramState();
    // Retained because ShowPressed swaps the sprite to another state, which could otherwise free
    // this one before RestoreLook needs it.
    if (m_savedState) m_savedState->retain();
    addChild(m_sprite);
}

bool zuButton::HitTest(Touch* touch) {
    Node* node = m_sprite ? static_cast<Node*>(m_sprite) : this;
    const Size size = node->getContentSize();
    const bool scaled = !isFloatEqual(hitAreaScale, 1.0f);
    // The size changes only for the measurement and is put back below: a 100 by 40 sprite with
    // hitAreaScale 1.5 is tested as 150 by 60.
    if (scaled) node->setContentSize(Size(size.width * hitAreaScale, size.height * hitAreaScale));
    const bool hit = getCascadeBoundingBox(node).containsPoint(touch->getLocation());
    if (scaled) node->setContentSize(size);
    return hit;
}

void zuButton::ShowPressed() {
    if (pressMode == 2) {
        if (m_sprite) {
            if (GLProgramState* dark = zuDisplay::GetInstance()->GetDarkProgramState())
                m_sprite->setGLProgramState(dark);
        }
    } else {
        setScale(baseScale * kPressedScale);
    }
}

void zuButton::RestoreLook() {
    if (pressMode == 2) {
        if (m_sprite && m_savedState) m_sprite->setGLProgramState(m_savedState);
    } else {
        setScale(baseScale);
    }
}

void zuButton::SetSwallowTouches(bool swallow) {
    m_listener->setSwallowTouches(swallow);
}

bool zuButton::OnTouchBegan(Touch* touch, Event*) {
    if (!enabled || !isVisible() || !HitTest(touch)) return false;
    if (touchArea) {
        // In the area's own coordinates its rectangle starts at 0, 0, wherever the area stands on
        // screen; the edges count as inside.
        const Vec2 p = touchArea->convertToNodeSpace(touch->getLocation());
        const Size& size = touchArea->getContentSize();
        if (p.x < 0 || p.y < 0 || p.x > size.width || p.y > size.height) return false;
    }
    ShowPressed();
    m_pressed = true;
    return true;
}

void zuButton::OnTouchMoved(Touch* touch, Event*) {
    if (!isVisible() || !m_pressed) return;
    // A distance of 0 turns this check off; it measures from where the touch began, not from the
    // last move.
    const bool tooFar = moveCancelDistance > 0 && touch->getLocationInView().distance(
                                                      touch->getStartLocationInView()) >= moveCancelDistance;
    if (tooFar || !HitTest(touch)) {
        RestoreLook();
        // Sliding back on does not press again, because only OnTouchBegan sets the flag.
        m_pressed = false;
    }
}

void zuButton::OnTouchEnded(Touch* touch, Event*) {
    if (!isVisible() || !m_pressed) return;
    m_pressed = false;
    // Restored before the hit test, so in mode 1 the release is measured at the full base scale,
    // not at the 95 % used during the moves.
    RestoreLook();
    if (!HitTest(touch)) return;
    if (clickSound) SoundManager::GetInstance()->PlayEffect(effect::Click);
    // A click that closes the panel holding this button must not free it before the
    // button callback has run.
    retain();
    // Local copies keep the running functions alive if a callback replaces clickCallback or
    // buttonCallback.
    const ClickCallback click = clickCallback;
    const ButtonCallback after = buttonCallback;
    if (click) click();
    if (after) after(this);
    release();
}

void zuButton::OnTouchCancelled(Touch*, Event*) {
    if (!m_pressed) return;
    m_pressed = false;
    RestoreLook();
}
