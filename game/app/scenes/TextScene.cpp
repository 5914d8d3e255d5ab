/*
 * Shows labels made by the different Label factories on a cleared background and reports where
 * their glyphs landed. TextScene::build makes the labels, and add places them and remembers them
 * by name. The first update after the scene is entered walks that list and logs the letter
 * rectangles. The system-font label is kept apart and logged as one box.
 */
#include "game/app/scenes/TextScene.h"

#include <GLES2/gl2.h>

#include <new>
#include <string>
#include <vector>

#include "core/base/Log.h"
#include "director/Director.h"
#include "renderer/CustomCommand.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/image/Image.h"
#include "scene/Scene.h"
#include "text/Label.h"
#include "text/StatsLabels.h"

namespace kolva {

using namespace ge2d;

namespace {

const Color3B kBackground(30, 34, 48);

class Backdrop : public Node {
public:
    static Backdrop* create() {
        auto* node = new (std::nothrow) Backdrop();
        if (node) node->autorelease();
        return node;
    }
    void draw(Renderer* renderer, const Mat4&, uint32_t) override {
        // The command is a member because the renderer receives its address and runs it after draw
        // has returned; a local one would be gone by then.
        _command.init(getGlobalZOrder());
        _command.func = []() {
            glClearColor(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        };
        renderer->addCommand(&_command);
    }

private:
    CustomCommand _command;
};

class TextScene : public Scene {
public:
    static TextScene* create() {
        auto* scene = new (std::nothrow) TextScene();
        if (!scene || !scene->build()) {
            // Deleting null does nothing, so this one branch serves both a failed allocation and a
            // failed build.
            delete scene;
            return nullptr;
        }
        scene->autorelease();
        return scene;
    }

    void onEnter() override {
        Scene::onEnter();
        scheduleUpdate();
    }

    // The rectangles are logged once, when the first frame has laid everything out.
    void update(float) override {
        if (_logged) return;
        _logged = true;
        for (const auto& [name, label] : _labels) logLetters(name, label);
        if (_stroked) {
            const Rect box = _stroked->getBoundingBox();
            logMessage("TEXT: stroked 0 %.1f %.1f %.1f %.1f line 0", box.origin.x, box.origin.y,
                       box.size.width, box.size.height);
        }
    }

private:
    bool build() {
        // Only a failed Scene::init makes build fail. A label that cannot be made is left out and
        // the rest are still shown.
        if (!Scene::init()) return false;
        Director::getInstance()->setDisplayStats(true);
        // The backdrop goes in first because its clear wipes the whole frame; labels drawn before
        // it would vanish.
        addChild(Backdrop::create());
        const float cx = Director::getInstance()->getWinSize().width / 2;

        add("latin", Label::createWithTTF("Kolva towers", "arlrdbd.ttf", 48), Vec2(cx, 1200),
            Color3B(255, 255, 255));
        add("simplified", Label::createWithTTF("简体中文字体", "tecuyuanti.ttf", 48), Vec2(cx, 1115),
            Color3B(120, 220, 255));
        add("traditional", Label::createWithTTF("繁體中文字體", "fzzyft.ttf", 48), Vec2(cx, 1030),
            Color3B(255, 200, 120));
        // 600 is the width at which the lines wrap; with right alignment the ragged edge is on the
        // left.
        Label* paragraph = Label::createWithTTF(
            "Towers stand on the grid while the waves walk the path; merge three alike to raise a level.",
            "arlrdbd.ttf", 30, Size(600, 0), TextHAlignment::RIGHT);
        add("paragraph", paragraph, Vec2(cx, 880), Color3B(200, 255, 200));
        add("number", Label::createWithBMFont("demo_number.fnt", "1234567890"), Vec2(cx, 730),
            Color3B(255, 255, 255));

        auto* image = new (std::nothrow) Image();
        if (image &&
            image->initWithImageData(statsDigitsImage(), static_cast<ssize_t>(statsDigitsImageSize()))) {
            auto* digits = new (std::nothrow) Texture2D();
            if (digits && digits->initWithImage(image)) {
                // Cells are 12 by 32 and start at '.', so in character order '0' is the third cell
                // and ':' the thirteenth.
                Label* charMap = Label::createWithCharMapTexture(digits, 12, 32, '.');
                if (charMap) {
                    charMap->setString("0123:456789");
                    charMap->setScale(2);
                }
                add("charmap", charMap, Vec2(cx, 650), Color3B(255, 255, 0));
            }
            // Gives up the reference taken by new, whether or not the label was made; from here
            // the texture lives only by references others hold.
            if (digits) digits->release();
        }
        if (image) image->release();

        // The outline width 3 is given twice, in the font configuration and in enableOutline
        // below; keep the two equal.
        Label* outlined = Label::createWithTTFConfig(
            TTFConfig("arlrdbd.ttf", 44, GlyphCollection::DYNAMIC, "", false, 3), "Outline");
        if (outlined) {
            outlined->setTextColor(Color4B(255, 230, 0, 255));
            outlined->enableOutline(Color4B(200, 0, 0, 255), 3);
        }
        add("outlined", outlined, Vec2(cx - 170, 540), Color3B(255, 255, 255));
        Label* shadowed = Label::createWithTTF("Shadow", "arlrdbd.ttf", 44);
        if (shadowed) shadowed->enableShadow(Color4B(0, 0, 0, 255), Size(4, -4));
        add("shadowed", shadowed, Vec2(cx + 170, 540), Color3B(255, 140, 200));

        // This label bypasses add, so its failure is not logged and it is missing from the
        // per-letter report.
        _stroked = Label::createWithSystemFont("Stroked system font", "Helvetica", 40);
        if (_stroked) {
            _stroked->setTextColor(Color4B(255, 255, 255, 255));
            _stroked->enableOutline(Color4B(0, 120, 255, 255), 3);
            _stroked->setPosition(Vec2(cx, 430));
            addChild(_stroked);
        }
        return true;
    }

    // A null label is logged and skipped, so callers can pass a factory's result without checking
    // it.
    void add(const char* name, Label* label, const Vec2& position, const Color3B& colour) {
        if (!label) {
            logMessage("TEXT: label \"%s\" could not be made", name);
            return;
        }
        label->setPosition(position);
        label->setColor(colour);
        addChild(label);
        _labels.emplace_back(name, label);
    }

    static void logLetters(const std::string& name, Label* label) {
        // The count is in UTF-16 units, so the logged index is a position in that string and not a
        // byte offset in the UTF-8 source.
        const int count = static_cast<int>(label->getUTF16String().size());
        for (int i = 0; i < count; ++i) {
            Rect r;
            // Letters without a rectangle or with an empty one are skipped but still use up their
            // index, so the logged indices can have gaps.
            if (!label->getLetterRect(i, r) || r.size.width <= 0 || r.size.height <= 0) continue;
            // Both corners are converted, not just the origin, so that the label's scale shows in
            // the logged size: at scale 2, a 12 by 32 letter is logged as 24 by 64.
            const Vec2 a = label->convertToWorldSpace(r.origin);
            const Vec2 b = label->convertToWorldSpace(Vec2(r.getMaxX(), r.getMaxY()));
            logMessage("TEXT: %s %d %.1f %.1f %.1f %.1f line %d", name.c_str(), i, a.x, a.y, b.x - a.x,
                       b.y - a.y, label->getLettersInfo()[static_cast<size_t>(i)].lineIndex);
        }
    }

    // Plain pointers that own nothing; the labels stay alive as children of the scene.
    std::vector<std::pair<std::string, Label*>> _labels;
    Label* _stroked = nullptr;
    bool _logged = false;
};

}  // namespace

Scene* makeTextScene() {
    return TextScene::create();
}

}  // namespace kolva
