// Index: textures drawn in code; the sweep action of the timers; the scene (layers, timers,
// polygon, clips, render texture copy and its saves).

#include "game/app/scenes/SpecialNodesScene.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"
#include "core/base/Log.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/FileUtils.h"
#include "director/Director.h"
#include "core/math/Color.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/image/Image.h"
#include "scene/ClippingNode.h"
#include "scene/DrawNode.h"
#include "scene/Layer.h"
#include "scene/ProgressTimer.h"
#include "scene/RenderTexture.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

namespace kolva::special {

using namespace ge2d;

namespace {

// --- textures drawn in code ----------------------------------------------------------------------

Texture2D* textureOf(int width, int height, Color4B (*pixel)(int x, int y, int w, int h)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Color4B c = pixel(x, y, width, height);
            uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return nullptr;
    if (!texture->initWithData(bytes.data(), static_cast<ssize_t>(bytes.size()),
                               Texture2D::PixelFormat::RGBA8888, width, height,
                               Size(static_cast<float>(width), static_cast<float>(height)))) {
        texture->release();
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

Color4B white(int, int, int, int) {
    return Color4B(255, 255, 255, 255);
}

// A 26 x 37 capsule, light with a red band, on transparent ground.
Color4B capsule(int x, int y, int w, int h) {
    const float dx = (x + 0.5f - w / 2.0f) / (w / 2.0f), dy = (y + 0.5f - h / 2.0f) / (h / 2.0f);
    if (dx * dx + dy * dy > 1.0f) return Color4B(0, 0, 0, 0);
    return std::fabs(dy) < 0.2f ? Color4B(220, 40, 40, 255) : Color4B(245, 240, 230, 255);
}

Sprite* tinted(Texture2D* texture, const Color3B& colour) {
    Sprite* sprite = Sprite::createWithTexture(texture);
    if (sprite) sprite->setColor(colour);
    return sprite;
}

std::vector<Vec2> regularPolygon(float cx, float cy, float radius, int corners) {
    std::vector<Vec2> points;
    for (int i = 0; i < corners; ++i) {
        const float angle = 6.2831855f * static_cast<float>(i) / static_cast<float>(corners);
        points.emplace_back(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
    }
    return points;
}

DrawNode* polygonNode(float cx, float cy, float radius, int corners, const Color4F& fill, float border,
                      const Color4F& borderColour) {
    DrawNode* node = DrawNode::create();
    if (!node) return nullptr;
    const std::vector<Vec2> points = regularPolygon(cx, cy, radius, corners);
    node->drawPolygon(points.data(), static_cast<int>(points.size()), fill, border, borderColour);
    return node;
}

// --- the sweep action of the timers ----------------------------------------------------------------

// Runs a progress timer from 0 to 100 % over its duration.
class ProgressSweep : public ActionInterval {
public:
    static ProgressSweep* create(float duration) {
        auto* action = new (std::nothrow) ProgressSweep();
        if (!action) return nullptr;
        action->initWithDuration(duration);
        action->autorelease();
        return action;
    }
    ProgressSweep* clone() const override { return create(_duration); }
    void update(float t) override {
        if (auto* timer = dynamic_cast<ProgressTimer*>(_target)) timer->setPercentage(t * 100.0f);
    }
};

RepeatForever* sweepForever() {
    return RepeatForever::create(ProgressSweep::create(kTimerSeconds));
}

// Back and forth along x, forever.
RepeatForever* shuttle(float distance, float seconds) {
    return RepeatForever::create(Sequence::create(MoveBy::create(seconds, Vec2(distance, 0)),
                                                  MoveBy::create(seconds, Vec2(-distance, 0)), nullptr));
}

// --- the saves' scratch folder --------------------------------------------------------------------

// $TMPDIR, else /tmp.
std::string scratchRoot() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// A new folder there, ending in '/'; empty when none can be made.
std::string makeScratchFolder() {
    std::string pattern = scratchRoot() + "/kolva-special-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern + "/" : std::string();
}

// --- the scene ------------------------------------------------------------------------------------------

class SpecialNodesScene : public Scene {
public:
    static SpecialNodesScene* create() {
        auto* scene = new (std::nothrow) SpecialNodesScene();
        if (scene && scene->build()) {
            scene->autorelease();
            return scene;
        }
        delete scene;
        return nullptr;
    }

    ~SpecialNodesScene() override {
        GE_SAFE_RELEASE(_copy);
        removeScratch();
    }

    // Every frame draws the copy into the render texture; one frame also saves it.
    void update(float delta) override {
        Scene::update(delta);
        _copyTexture->beginWithClearColor(0, 0, 0, 0);
        _copy->visit(Director::getInstance()->getRenderer(), Mat4::IDENTITY, Node::FLAGS_TRANSFORM_DIRTY);
        _copyTexture->end();
        if (++_frames == kSaveFrame) save();
    }

private:
    bool build() {
        if (!Scene::init()) return false;
        Texture2D* plain = textureOf(8, 8, white);
        Texture2D* capsules = textureOf(26, 37, capsule);
        if (!plain || !capsules) return false;
        addChild(LayerColor::createWithColor(Color4B(30, 30, 40, 255)));
        addGradient();
        addTimers(plain);
        addChild(polygonNode(kPolygonX, kPolygonY, kPolygonRadius, 6,
                             Color4F(150 / 255.0f, 60 / 255.0f, 200 / 255.0f, 1), kPolygonBorder,
                             Color4F(1, 1, 1, 1)));
        addClip(kClipX, kClipY, kClipRadius, false, Color4B(40, 90, 200, 255), capsules);
        addClip(kInvertedX, kInvertedY, kInvertedRadius, true, Color4B(20, 160, 150, 255), capsules);
        return addCopy();
    }

    void addGradient() {
        LayerGradient* gradient =
            LayerGradient::createWithColors(Color4B(0, 0, 255, 255), Color4B(255, 255, 0, 255), Vec2(1, 0));
        gradient->setContentSize(Size(_contentSize.width, kGradientHeight));
        gradient->setPosition(Vec2(0, kGradientBottom));
        addChild(gradient);
    }

    void addTimers(Texture2D* plain) {
        // The timer reads the sprite's quad, which the scale does not change: scale the timer.
        ProgressTimer* bar = ProgressTimer::create(tinted(plain, Color3B(60, 200, 60)));
        bar->setType(ProgressTimer::Type::BAR);
        bar->setMidpoint(Vec2(0, 0.5f));
        bar->setBarChangeRate(Vec2(1, 0));
        bar->setScaleXY(kBarWidth / 8, kBarHeight / 8);
        bar->setPosition(Vec2(kBarX, kBarY));
        bar->runAction(sweepForever());
        addChild(bar);

        ProgressTimer* radial = ProgressTimer::create(tinted(plain, Color3B(240, 140, 20)));
        radial->setScale(kRadialSize / 8);
        radial->setPosition(Vec2(kRadialX, kRadialY));
        radial->runAction(sweepForever());
        addChild(radial);
    }

    // A round stencil over a coloured square and sprites shuttling through its middle.
    void addClip(float x, float y, float radius, bool inverted, const Color4B& ground, Texture2D* capsules) {
        ClippingNode* clip =
            ClippingNode::create(polygonNode(x, y, radius, 64, Color4F(1, 1, 1, 1), 0, Color4F()));
        clip->setInverted(inverted);
        LayerColor* square =
            LayerColor::createWithColorAndSize(ground, 2 * kClipFieldHalf, 2 * kClipFieldHalf);
        square->setPosition(Vec2(x - kClipFieldHalf, y - kClipFieldHalf));
        clip->addChild(square);
        for (int i = 0; i < 5; ++i) {
            Sprite* sprite = Sprite::createWithTexture(capsules);
            sprite->setPosition(Vec2(x - 130 + 40 * static_cast<float>(i), y));
            sprite->runAction(shuttle(100, 1.0f + 0.25f * static_cast<float>(i)));
            clip->addChild(sprite);
        }
        addChild(clip);
    }

    // A smaller copy of the gradient and the polygon, drawn into a render texture each frame.
    bool addCopy() {
        _copyTexture = RenderTexture::create(static_cast<int>(kCopyWidth), static_cast<int>(kCopyHeight));
        if (!_copyTexture) return false;
        _copyTexture->setPosition(Vec2(kCopyX, kCopyY));
        addChild(_copyTexture);
        _copy = Node::create();
        _copy->retain();
        LayerGradient* band =
            LayerGradient::createWithColors(Color4B(0, 0, 255, 255), Color4B(255, 255, 0, 255), Vec2(1, 0));
        band->setContentSize(Size(kCopyWidth, 40));
        band->setPosition(Vec2(0, kCopyHeight - 40));
        _copy->addChild(band);
        _copy->addChild(polygonNode(kCopyWidth / 2, 60, 50, 6,
                                    Color4F(150 / 255.0f, 60 / 255.0f, 200 / 255.0f, 1), 3,
                                    Color4F(1, 1, 1, 1)));
        scheduleUpdate();
        return true;
    }

    // The saves go to a scratch folder of their own: the render texture saves into the
    // writable folder, which points there while they are queued. Each is looked at once
    // written, and the folder goes with the second.
    void save() {
        _scratch = makeScratchFolder();
        if (_scratch.empty()) {
            logMessage("SPECIAL: save failed (no scratch folder in \"%s\": %s)", scratchRoot().c_str(),
                       std::strerror(errno));
            return;
        }
        // Each save takes its full path as it is queued: the saves' folder is back at once.
        FileUtils* fileUtils = FileUtils::getInstance();
        const std::string saves = fileUtils->getWritablePath();
        fileUtils->setWritablePath(_scratch);
        for (const char* name : kSaveNames) {
            _copyTexture->saveToFile(name, true,
                                     [this](RenderTexture*, const std::string& path) { saved(path); });
        }
        fileUtils->setWritablePath(saves);
    }

    void saved(const std::string& path) {
        if (path.empty()) {
            logMessage("SPECIAL: save failed");
        } else {
            std::vector<unsigned char> bytes;
            files::readWholeFile(path, &bytes, "SPECIAL", files::kMostLooseFileBytes);
            const Image::Format format =
                Image::detectFormat(bytes.data(), static_cast<ssize_t>(bytes.size()));
            const char* kind = format == Image::Format::PNG   ? "PNG"
                               : format == Image::Format::JPG ? "JPEG"
                                                              : "?";
            logMessage("SPECIAL: saved %s (%s, %zu bytes)", path.substr(path.rfind('/') + 1).c_str(), kind,
                       bytes.size());
        }
        if (++_saved == std::size(kSaveNames)) removeScratch();
    }

    void removeScratch() {
        if (!_scratch.empty()) files::removeFolderTree(_scratch);
        _scratch.clear();
    }

    static constexpr const char* kSaveNames[] = {"special_nodes.png", "special_nodes.jpg"};

    RenderTexture* _copyTexture = nullptr;
    Node* _copy = nullptr;  // retained: not in the tree, visited into the texture
    int _frames = 0;
    size_t _saved = 0;
    std::string _scratch;  // the saves' folder while they are on their way, ending in '/'
};

}  // namespace

Scene* makeScene() {
    return SpecialNodesScene::create();
}

}  // namespace kolva::special
