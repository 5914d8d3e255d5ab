/*
 * Shows the director's on-screen statistics as three atlas labels that share one texture decoded
 * from the built-in digits image. registerTextServices hands a single static object to
 * StatsDisplay, so the director reaches the text layer through that interface alone. createLabels
 * fills the slots and releaseLabels empties them; in between, the per-line methods act on their
 * slot and do nothing, or return an empty string, while it is null.
 */
#include "text/StatsLabels.h"

#include <new>

#include "core/base/Log.h"
#include "director/Director.h"
#include "director/StatsDisplay.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "renderer/image/Image.h"
#include "text/FontFNT.h"
#include "text/FontFreeType.h"
#include "text/LabelAtlas.h"

namespace ge2d {

namespace {

const char* const kImageKey = "/ge_fps_images";

class StatsLabels : public StatsDisplay {
public:
    bool createLabels(const Texts& texts, float scale) override {
        // Dropping the earlier labels first lets createLabels be called again without leaking
        // them.
        releaseLabels();
        Director* director = Director::getInstance();
        TextureCache* textures = director->getTextureCache();
        if (!textures) return false;
        // The default alpha format is global state, so the saved value is put back on both ways
        // out below; otherwise later textures would be created as RGBA4444 too.
        const Texture2D::PixelFormat saved = Texture2D::getDefaultAlphaPixelFormat();
        Texture2D::setDefaultAlphaPixelFormat(Texture2D::PixelFormat::RGBA4444);
        auto* image = new (std::nothrow) Image();
        const bool decoded = image && image->initWithImageData(statsDigitsImage(),
                                                               static_cast<ssize_t>(statsDigitsImageSize()));
        Texture2D* texture = decoded ? textures->addImageFromImage(image, kImageKey) : nullptr;
        // Gives up the reference from new, whether or not decoding worked.
        if (image) image->release();
        if (!texture) {
            Texture2D::setDefaultAlphaPixelFormat(saved);
            logMessage("DIRECTOR: cannot decode the statistics image; no statistics shown");
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            LabelAtlas* label = LabelAtlas::create();
            // A failed label leaves its slot null, so hasLabels reports false while the other
            // lines still work.
            if (!label) continue;
            label->retain();
            label->setIgnoreContentScaleFactor(true);
            label->initWithString(texts[static_cast<size_t>(i)], texture, 12, 32, '.');
            label->setScale(scale);
            _labels[i] = label;
        }
        Texture2D::setDefaultAlphaPixelFormat(saved);
        return hasLabels();
    }

    void releaseLabels() override {
        const bool had = _labels[0] != nullptr;
        for (LabelAtlas*& label : _labels) GE_SAFE_RELEASE_NULL(label);
        // The cached texture goes only after the labels that draw with it have been released.
        if (had && Director::getInstance()->getTextureCache())
            Director::getInstance()->getTextureCache()->removeTextureForKey(kImageKey);
    }

    bool hasLabels() const override { return _labels[0] && _labels[1] && _labels[2]; }
    std::string getString(Line line) const override {
        return _labels[line] ? _labels[line]->getString() : "";
    }
    void setString(Line line, const std::string& text) override {
        if (_labels[line]) _labels[line]->setString(text);
    }
    void setPosition(Line line, const Vec2& position) override {
        if (_labels[line]) _labels[line]->setPosition(position);
    }
    void visit(Line line, Renderer* renderer) override {
        if (_labels[line]) _labels[line]->visit(renderer, Mat4::IDENTITY, 0);
    }
    void purgeCaches() override {
        FontFNT::purgeCachedData();
        FontFreeType::shutdownFreeType();
    }

private:
    LabelAtlas* _labels[3] = {nullptr, nullptr, nullptr};
};

}  // namespace

namespace text {
void registerTextServices() {
    // Static, because StatsDisplay is given a bare pointer that must stay valid after this
    // function returns.
    static StatsLabels labels;
    StatsDisplay::set(&labels);
}
}  // namespace text

}  // namespace ge2d
