#pragma once
// The sprite benchmark's scene ("bunnymark"), shared by the benchmark and its test: N
// sprites from one sheet bouncing under gravity inside a box. The simulation is
// deterministic (its own random sequence) and separate from drawing, so the engine and
// SDL2's renderer draw exactly the same frames.
//
// Index: sprite kinds and their images; the simulation; the engine's node of sprites.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Color.h"
#include "renderer/image/ImageWriter.h"
#include "scene/Node.h"
#include "scene/Sprite.h"

namespace bunnymark {

// --- sprite kinds and their images ---------------------------------------------------------------

struct SpriteKind {
    const char* frame;
    int width;
    int height;
};

// Fill-bound, as a game draws; and engine and driver overhead.
inline constexpr SpriteKind kBunny{"bunny.png", 26, 37};
inline constexpr SpriteKind kDot{"dot.png", 2, 2};

inline bool insideEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
}

// A white rabbit with pink ears and dark eyes, on transparent ground (rows top first).
inline ge2d::Color4B bunnyPixel(int px, int py) {
    const float x = static_cast<float>(px) + 0.5f, y = static_cast<float>(py) + 0.5f;
    if ((insideEllipse(x, y, 8.5f, 8.0f, 2.0f, 6.0f)) || insideEllipse(x, y, 17.5f, 8.0f, 2.0f, 6.0f))
        return ge2d::Color4B(240, 170, 190, 255);
    if (insideEllipse(x, y, 9.0f, 9.0f, 4.0f, 9.0f) || insideEllipse(x, y, 17.0f, 9.0f, 4.0f, 9.0f))
        return ge2d::Color4B(250, 250, 250, 255);
    if ((px == 9 || px == 16) && py == 20) return ge2d::Color4B(30, 20, 20, 255);
    if (insideEllipse(x, y, 13.0f, 26.5f, 13.0f, 10.5f)) return ge2d::Color4B(250, 250, 250, 255);
    return ge2d::Color4B(0, 0, 0, 0);
}

inline bool writeSpriteImages(const std::string& folder) {
    std::vector<uint8_t> bunny(static_cast<size_t>(kBunny.width) * kBunny.height * 4);
    for (int y = 0; y < kBunny.height; ++y) {
        for (int x = 0; x < kBunny.width; ++x) {
            const ge2d::Color4B c = bunnyPixel(x, y);
            uint8_t* p = &bunny[(static_cast<size_t>(y) * kBunny.width + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    const std::vector<uint8_t> dot(static_cast<size_t>(kDot.width) * kDot.height * 4, 255);
    return ge2d::writeRGBAToPNG(folder + "/" + kBunny.frame, bunny.data(), kBunny.width, kBunny.height,
                                false) &&
           ge2d::writeRGBAToPNG(folder + "/" + kDot.frame, dot.data(), kDot.width, kDot.height, false);
}

// --- the simulation ---------------------------------------------------------------------------------

struct Bunny {
    float x, y;  // centre, y up
    float vx, vy;
};

class BunnySim {
public:
    static constexpr float kGravity = 0.5f;
    static constexpr float kBounce = 0.85f;

    // Bunnies start at the top left of the box with random speeds.
    BunnySim(int count, float width, float height, const SpriteKind& kind, uint32_t seed = 1)
        : _minX(kind.width * 0.5f),
          _maxX(width - kind.width * 0.5f),
          _minY(kind.height * 0.5f),
          _maxY(height - kind.height * 0.5f),
          _state(seed ? seed : 1) {
        _bunnies.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            _bunnies.push_back(Bunny{_minX, _maxY, random() * 10.0f, random() * 10.0f - 5.0f});
    }

    // One frame of movement (pixels per frame).
    void step() {
        for (Bunny& b : _bunnies) {
            b.x += b.vx;
            b.y += b.vy;
            b.vy -= kGravity;
            if (b.x > _maxX) {
                b.vx = -b.vx;
                b.x = _maxX;
            } else if (b.x < _minX) {
                b.vx = -b.vx;
                b.x = _minX;
            }
            if (b.y < _minY) {
                b.vy = -b.vy * kBounce;
                b.y = _minY;
                if (random() > 0.5f) b.vy += random() * 6.0f;
            } else if (b.y > _maxY) {
                b.vy = 0.0f;
                b.y = _maxY;
            }
        }
    }

    const std::vector<Bunny>& bunnies() const { return _bunnies; }

private:
    // xorshift32: the same sequence on every machine.
    float random() {
        _state ^= _state << 13;
        _state ^= _state >> 17;
        _state ^= _state << 5;
        return static_cast<float>(_state >> 8) / 16777216.0f;
    }

    float _minX, _maxX, _minY, _maxY;
    uint32_t _state;
    std::vector<Bunny> _bunnies;
};

// --- the engine's node of sprites ---------------------------------------------------------------------

// One standalone sprite per bunny, all of one frame of the sheet (which must be loaded).
class BunnyField : public ge2d::Node {
public:
    static BunnyField* create(int count, float width, float height, const SpriteKind& kind,
                              uint32_t seed = 1) {
        auto* field = new BunnyField(count, width, height, kind, seed);
        if (!field->build(kind)) {
            delete field;
            return nullptr;
        }
        field->autorelease();
        return field;
    }

    // Moves the bunnies one frame and places their sprites.
    void step() {
        _sim.step();
        const auto& bunnies = _sim.bunnies();
        for (size_t i = 0; i < bunnies.size(); ++i) _sprites[i]->setPositionXY(bunnies[i].x, bunnies[i].y);
    }

    const BunnySim& simulation() const { return _sim; }

private:
    BunnyField(int count, float width, float height, const SpriteKind& kind, uint32_t seed)
        : _sim(count, width, height, kind, seed) {}

    bool build(const SpriteKind& kind) {
        for (const Bunny& b : _sim.bunnies()) {
            ge2d::Sprite* sprite = ge2d::Sprite::createWithSpriteFrameName(kind.frame);
            if (!sprite) return false;
            sprite->setPositionXY(b.x, b.y);
            addChild(sprite);
            _sprites.push_back(sprite);
        }
        return true;
    }

    BunnySim _sim;
    std::vector<ge2d::Sprite*> _sprites;  // owned through the child list
};

}  // namespace bunnymark
