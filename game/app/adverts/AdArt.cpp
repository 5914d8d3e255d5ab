/*
 * Builds small RGBA textures in memory and wraps them in sprites scaled to the wanted size. A
 * rectangle is a tiny white texture, stretched and then tinted by the sprite's colour; the close
 * button is painted pixel by pixel, with its colours already in the texture.
 */
#include "game/app/adverts/AdArt.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "renderer/Texture2D.h"

namespace kolva::adart {

using namespace ge2d;

namespace {

Texture2D* makeTexture(const std::vector<uint8_t>& rgba, int width, int height) {
    auto* texture = new (std::nothrow) Texture2D();
    if (!texture) return nullptr;
    if (!texture->initWithData(rgba.data(), static_cast<ssize_t>(rgba.size()),
                               Texture2D::PixelFormat::RGBA8888, width, height,
                               Size(float(width), float(height)))) {
        texture->release();
        return nullptr;
    }
    texture->autorelease();
    return texture;
}

// Distance from p to the segment a-b.
float segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    // t is where p projects on the line, 0 at a and 1 at b; the clamp gives the strokes round
    // ends. The points a and b must differ, or this divides by zero.
    const float t = std::clamp(((p - a).dot(ab)) / ab.dot(ab), 0.0f, 1.0f);
    return (p - (a + ab * t)).length();
}

void stretch(Sprite* sprite, float width, float height) {
    const Size size = sprite->getContentSize();
    if (size.width > 0) sprite->setScaleX(width / size.width);
    if (size.height > 0) sprite->setScaleY(height / size.height);
}

}  // namespace

Sprite* rectangle(const Rect& rect, const Color3B& colour, uint8_t opacity) {
    static const std::vector<uint8_t> kWhite(2 * 2 * 4, 255);
    Sprite* sprite = Sprite::createWithTexture(makeTexture(kWhite, 2, 2));
    if (!sprite) return nullptr;
    // With the anchor in the corner, the position is the bottom left and scaling grows up and
    // right: a width of 100 scales the 2-pixel texture by 50.
    sprite->setAnchorPoint(Vec2::ZERO);
    sprite->setPosition(rect.origin);
    stretch(sprite, rect.size.width, rect.size.height);
    sprite->setColor(colour);
    sprite->setOpacity(opacity);
    return sprite;
}

Sprite* closeButton(float diameter) {
    // Rounded up to whole pixels, 30.5 to 31, and never under 8; stretch then brings the sprite to
    // the exact diameter.
    const int size = std::max(8, static_cast<int>(std::ceil(diameter)));
    const float unit = size / 24.0f;  // the button is 24 points across
    const float radius = size / 2.0f;
    // At size 24 the unit is 1, and the strokes join (7, 7) to (17, 17) and (7, 17) to (17, 7).
    const Vec2 a(7 * unit, 7 * unit), b(size - 7 * unit, size - 7 * unit);
    const Vec2 c(7 * unit, size - 7 * unit), d(size - 7 * unit, 7 * unit);
    const float halfLine = 1.5f * unit;
    constexpr int kSub = 4;  // samples a side, for smooth edges
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int disc = 0, cross = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    const Vec2 p(x + (sx + 0.5f) / kSub, y + (sy + 0.5f) / kSub);
                    if ((p - Vec2(radius, radius)).length() > radius) continue;
                    ++disc;
                    if (segmentDistance(p, a, b) <= halfLine || segmentDistance(p, c, d) <= halfLine) ++cross;
                }
            }
            uint8_t* px = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            // The cross's share of the samples inside the disc, not of all 16, so rim pixels keep
            // their full colour and fade by alpha alone.
            const float white = disc ? float(cross) / disc : 0.0f;
            px[0] = static_cast<uint8_t>(std::lround(kCloseBlue.r + (255 - kCloseBlue.r) * white));
            px[1] = static_cast<uint8_t>(std::lround(kCloseBlue.g + (255 - kCloseBlue.g) * white));
            px[2] = static_cast<uint8_t>(std::lround(kCloseBlue.b + (255 - kCloseBlue.b) * white));
            // Coverage becomes alpha: 8 of the 16 samples give 127.
            px[3] = static_cast<uint8_t>(disc * 255 / (kSub * kSub));
        }
    }
    Sprite* sprite = Sprite::createWithTexture(makeTexture(rgba, size, size));
    if (!sprite) return nullptr;
    stretch(sprite, diameter, diameter);
    return sprite;
}

}  // namespace kolva::adart
