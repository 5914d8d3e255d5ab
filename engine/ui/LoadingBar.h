#pragma once
// LoadingBar: a progress bar widget: one image shown from its left (or right) end up to a
// percentage of its width. The image is a nine-slice sprite that normally runs plain, so the
// bar's texture rectangle is cut to the percentage; with nine-slicing on the nine-slice
// sprite is stretched to the percentage instead.

#include <cstdint>
#include <string>

#include "ui/Widget.h"

namespace ge2d::ui {

class Scale9Sprite;

// Cap insets that fit an image of `size`: an inset wider (taller) than the image becomes a
// one-point slice in its middle.
Rect limitCapInsets(const Rect& capInsets, const Size& size);

class LoadingBar : public Widget {
public:
    enum class Direction : int32_t { LEFT = 0, RIGHT = 1 };

    static LoadingBar* create();
    // Null when the bar cannot be made; a missing image is logged by the image lookup.
    static LoadingBar* createWithTexture(const std::string& textureName,
                                         TextureResType type = TextureResType::LOCAL,
                                         float percentage = 0.0f);
    ~LoadingBar() override;
    std::string getDescription() const override { return "LoadingBar"; }

    // An empty name is ignored.
    void loadTexture(const std::string& textureName, TextureResType type = TextureResType::LOCAL);
    // Limited to 0..100; an unchanged value does nothing.
    void setPercent(float percent);
    float getPercent() const { return _percent; }
    void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    // The bar's width at 100 %.
    float getTotalLength() const { return _totalLength; }
    Scale9Sprite* getBarRenderer() const { return _barRenderer; }

    void ignoreContentAdaptWithSize(bool ignore) override;
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override { return _barRendererTextureSize; }

protected:
    LoadingBar() = default;

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void applyTexture();
    void fitRendererToSize();
    void showPercent();
    void resizeNineSlice();
    void placeRenderer();

    Direction _direction = Direction::LEFT;
    float _percent = 100.0f;
    float _totalLength = 0.0f;
    Scale9Sprite* _barRenderer = nullptr;
    TextureResType _renderBarTexType = TextureResType::LOCAL;
    Size _barRendererTextureSize;
    bool _scale9Enabled = false;
    bool _prevIgnoreSize = true;
    Rect _capInsets;
    bool _barRendererAdaptDirty = true;
};

}  // namespace ge2d::ui
