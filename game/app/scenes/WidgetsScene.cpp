// Index: images drawn in code (the panel and the bar, put in the frame cache under names
// without a file extension: no file holds them); the scene
// (page, list, rows, bar) and its per-frame log.

#include "game/app/scenes/WidgetsScene.h"

#include <new>
#include <string>
#include <vector>

#include "core/base/Log.h"
#include "director/Director.h"
#include "renderer/Texture2D.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"
#include "ui/Layout.h"
#include "ui/LayoutParameter.h"
#include "ui/LoadingBar.h"
#include "ui/ScrollView.h"

namespace kolva::widgets {

using namespace ge2d;

namespace {

// These names are the only link between the drawn images and their users: addFrame registers them,
// and makeRow and addBar look them up.
const char* const kPanelFrame = "widgets panel";
const char* const kBarFrame = "widgets bar";
constexpr int kPanelSize = 48, kPanelRadius = 12, kPanelBorder = 4;

Color3B colour(const Rgb& c) {
    return Color3B(c.r, c.g, c.b);
}

// --- images drawn in code -------------------------------------------------------------------------

// A white rounded square with a dark grey border, transparent outside the rounding.
Color4B panelPixel(int x, int y) {
    // Gives how far v reaches into the corner zone at either end, and 0 between them. With size 48
    // and radius 12, v = 0 gives 12, 11 gives 1, 12 to 35 give 0, 36 gives 1 and 47 gives 12, so
    // the shape is symmetric.
    auto inset = [](int v) {
        return v < kPanelRadius ? kPanelRadius - v
                                : (v >= kPanelSize - kPanelRadius ? v - (kPanelSize - kPanelRadius - 1) : 0);
    };
    const int dx = inset(x), dy = inset(y);
    const int distanceSquared = dx * dx + dy * dy;
    // Pixel (0, 0) has insets 12 and 12, and 288 is above 144, so it is transparent. Pixel (0, 20)
    // has 12 and 0, and 144 is not above 144, so the straight edge stays.
    if (distanceSquared > kPanelRadius * kPanelRadius) return Color4B(0, 0, 0, 0);
    // The four comparisons make the straight border and the distance test carries it round the
    // corners. Pixel (6, 6) gives 72, above 64, and is border; (7, 7) gives 50 and is white.
    const bool rim = x < kPanelBorder || y < kPanelBorder || x >= kPanelSize - kPanelBorder ||
                     y >= kPanelSize - kPanelBorder ||
                     distanceSquared > (kPanelRadius - kPanelBorder) * (kPanelRadius - kPanelBorder);
    return rim ? Color4B(70, 70, 80, 255) : Color4B(255, 255, 255, 255);
}

Color4B barPixel(int, int y) {
    // With a height of 24, rows 0, 1, 22 and 23 are the dark edge.
    return y < 2 || y >= static_cast<int>(kBarHeight) - 2
               ? Color4B(40, 90, 50, 255)
               : Color4B(kBarColour.r, kBarColour.g, kBarColour.b, 255);
}

// Calls pixel once for each position and packs the results as RGBA bytes, row y = 0 first. Both
// patterns are symmetric from top to bottom, so they look the same whichever way up the texture is
// shown.
bool addFrame(const char* name, int width, int height, Color4B (*pixel)(int, int)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Color4B c = pixel(x, y);
            uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return false;
    const Size size(static_cast<float>(width), static_cast<float>(height));
    if (!texture->initWithData(bytes.data(), static_cast<ssize_t>(bytes.size()),
                               Texture2D::PixelFormat::RGBA8888, width, height, size)) {
        // Until autorelease is called the texture is owned here alone, so this failure path has to
        // release it itself.
        texture->release();
        return false;
    }
    texture->autorelease();
    // The frame covers the whole texture, unrotated and with no offset, and its original size
    // equals its rectangle, as for an untrimmed image.
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(texture, Rect(Vec2::ZERO, size), false, Vec2::ZERO, size);
    if (!frame) return false;
    SpriteFrameCache::getInstance()->addSpriteFrame(frame, name);
    return true;
}

// --- the scene
// ----------------------------------------------------------------------------------------------

class WidgetsScene : public Scene {
public:
    static WidgetsScene* create() {
        auto* scene = new (std::nothrow) WidgetsScene();
        if (scene && scene->build()) {
            scene->autorelease();
            return scene;
        }
        delete scene;
        return nullptr;
    }

    void update(float delta) override {
        Scene::update(delta);
        const float offset = _list->getInnerContainerPosition().y;
        // An exact comparison is enough: a resting list gives the same value again, and the
        // smallest movement should be logged.
        if (offset != _lastOffset) {
            logMessage("WIDGETS: frame %u y %.2f", Director::getInstance()->getTotalFrames(), offset);
            _lastOffset = offset;
        }
        const bool coasting = _list->isAutoScrolling();
        // Logs on the change from scrolling by itself to standing still. A drag that ends without
        // a coast or bounce therefore gives no rest line.
        if (_wasCoasting && !coasting) logMessage("WIDGETS: rest y %.2f", offset);
        _wasCoasting = coasting;
    }

private:
    bool build() {
        if (!Scene::init()) return false;
        // The frames must be in the cache before addList and addBar, which find them by name.
        if (!addFrame(kPanelFrame, kPanelSize, kPanelSize, panelPixel) ||
            !addFrame(kBarFrame, static_cast<int>(kBarWidth), static_cast<int>(kBarHeight), barPixel)) {
            logMessage("WIDGETS: cannot make the images");
            return false;
        }
        addChild(LayerColor::createWithColor(Color4B(kPage.r, kPage.g, kPage.b, 255)));
        if (!addList() || !addBar()) return false;
        // Takes the starting offset as the baseline, so the first frame logs a movement only if
        // the content has really moved since.
        _lastOffset = _list->getInnerContainerPosition().y;
        scheduleUpdate();
        return true;
    }

    // As the level list makes its list: clipping, bounce on, no bars; the top shows first.
    bool addList() {
        _list = ui::ScrollView::create();
        if (!_list) return false;
        _list->setDirection(ui::ScrollView::Direction::VERTICAL);
        _list->setBounceEnabled(true);
        _list->setScrollBarEnabled(false);
        _list->setContentSize(Size(kViewWidth, kViewHeight));
        _list->setPosition(Vec2(kViewX, kViewY));
        _list->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
        _list->setBackGroundColor(colour(kViewGround));
        _list->setLayoutType(ui::Layout::Type::VERTICAL);
        // 30 rows of 100 + 20 make 3600 points of content in a view of 800, which is why
        // kTopOffset is 800 - 3600 = -2800.
        _list->setInnerContainerSize(Size(kViewWidth, kRows * (kRowHeight + kRowGap)));
        for (int i = 0; i < kRows; ++i) {
            ui::Layout* row = makeRow(i);
            if (!row) return false;
            _list->addChild(row);
        }
        addChild(_list);
        return true;
    }

    static ui::Layout* makeRow(int index) {
        ui::Layout* row = ui::Layout::create();
        if (!row) return nullptr;
        row->setContentSize(Size(kRowWidth, kRowHeight));
        row->setBackGroundImageScale9Enabled(true);
        row->setBackGroundImage(kPanelFrame, ui::Widget::TextureResType::PLIST);
        // The inset is 12 + 4 = 16 on each side, which leaves a middle of 48 - 32 = 16. The
        // rounding and the border lie wholly in the unstretched corners and edges.
        row->setBackGroundImageCapInsets(Rect(kPanelRadius + 4, kPanelRadius + 4,
                                              kPanelSize - 2 * (kPanelRadius + 4),
                                              kPanelSize - 2 * (kPanelRadius + 4)));
        // The panel's white takes the tint fully. Row 5 uses the second base colour in its second
        // round, dimmed by 6: (70, 140, 230) becomes (64, 134, 224).
        row->setBackGroundImageColor(colour(rowColour(index)));
        auto* parameter = ui::LinearLayoutParameter::create();
        parameter->setGravity(ui::LinearLayoutParameter::LinearGravity::CENTER_HORIZONTAL);
        // The gap is a top margin, so row 0 has one above it too. At the top offset its centre is
        // 1000 - 20 - 50 = 930, which is what rowCentreY(0, kTopOffset) gives.
        parameter->setMargin(ui::Margin(0, kRowGap, 0, 0));
        row->setLayoutParameter(parameter);
        row->setTouchEnabled(true);
        // The index is captured by value, as the listener runs long after makeRow has returned.
        row->addClickEventListener([index](Ref*) { logMessage("WIDGETS: click row %d", index); });
        return row;
    }

    bool addBar() {
        // 60 percent of the 300-point width shows 180 points of bar.
        ui::LoadingBar* bar =
            ui::LoadingBar::createWithTexture(kBarFrame, ui::Widget::TextureResType::PLIST, kBarPercent);
        if (!bar) return false;
        bar->setPosition(Vec2(kBarX, kBarY));
        addChild(bar);
        return true;
    }

    // Set by build before the update is scheduled, so update uses it without a null check.
    ui::ScrollView* _list = nullptr;
    float _lastOffset = 0.0f;
    bool _wasCoasting = false;
};

}  // namespace

Scene* makeScene() {
    return WidgetsScene::create();
}

}  // namespace kolva::widgets
