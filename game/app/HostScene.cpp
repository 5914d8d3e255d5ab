/*
 * Paints the window in one colour and, when asked, logs the input it receives. The scene gets a
 * child whose drawing is a clear of the colour buffer, and for the probe a touch and a key
 * listener as well. The clear happens when the renderer runs the queued command, not inside draw.
 */
#include "game/app/HostScene.h"

#include <GLES2/gl2.h>

#include <new>

#include "core/base/Log.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventKeyboard.h"
#include "scene/events/EventListenerKeyboard.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/events/Touch.h"
#include "renderer/CustomCommand.h"
#include "renderer/Renderer.h"

namespace kolva {

using namespace ge2d;

namespace {

// Fills the frame with one colour when the renderer reaches it.
class ColourFill : public Node {
public:
    static ColourFill* create(const Color3B& colour) {
        auto* node = new (std::nothrow) ColourFill();
        if (!node) return nullptr;
        node->_colour = colour;
        node->autorelease();
        return node;
    }

    // Queues a clear instead of geometry, so the fill needs no size or position. The command is a
    // member because the renderer is given its address and runs it after draw has returned.
    void draw(Renderer* renderer, const Mat4&, uint32_t) override {
        _command.init(getGlobalZOrder());
        // A local copy lets the lambda capture the colour by value rather than the node.
        Color3B c = _colour;
        _command.func = [c]() {
            // The float divisor matters: 245 becomes about 0.96, where whole-number division would
            // give 0.
            glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        };
        renderer->addCommand(&_command);
    }

private:
    Color3B _colour;
    CustomCommand _command;
};

// phase indexes the array directly, so it must stay within 0 to 3, as the four touch callbacks
// pass it.
const char* phaseName(int phase) {
    static const char* const kNames[] = {"began", "moved", "ended", "cancelled"};
    return kNames[phase];
}

void logTouch(int phase, Touch* touch) {
    Vec2 p = touch->getLocation();
    logMessage("PROBE: touch %s %.2f %.2f", phaseName(phase), p.x, p.y);
}

}  // namespace

HostScene* HostScene::create(const Color3B& colour, bool probeInput) {
    auto* scene = new (std::nothrow) HostScene();
    if (!scene) return nullptr;
    if (!scene->initWith(colour, probeInput)) {
        // The scene is not autoreleased yet, so the reference from new is given up here.
        scene->release();
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool HostScene::initWith(const Color3B& colour, bool probeInput) {
    if (!Scene::init()) return false;
    addChild(ColourFill::create(colour));
    if (probeInput) addInputProbe();
    return true;
}

void HostScene::addInputProbe() {
    auto* touches = EventListenerTouchOneByOne::create();
    touches->onTouchBegan = [](Touch* t, Event*) {
        logTouch(0, t);
        // True claims the touch; otherwise its moves and its end would not be reported.
        return true;
    };
    touches->onTouchMoved = [](Touch* t, Event*) { logTouch(1, t); };
    touches->onTouchEnded = [](Touch* t, Event*) { logTouch(2, t); };
    touches->onTouchCancelled = [](Touch* t, Event*) { logTouch(3, t); };
    getEventDispatcher()->addListenerWithSceneGraphPriority(touches, this);

    auto* keys = EventListenerKeyboard::create();
    keys->onKeyPressed = [](EventKeyboard::KeyCode code, Event*) {
        logMessage("PROBE: key %d pressed", static_cast<int>(code));
    };
    keys->onKeyReleased = [](EventKeyboard::KeyCode code, Event*) {
        logMessage("PROBE: key %d released", static_cast<int>(code));
    };
    getEventDispatcher()->addListenerWithSceneGraphPriority(keys, this);
}

}  // namespace kolva
