// Index: creation and destruction; settings; colour; rebuilding (mapping, radial, bar);
// drawing.

#include "scene/ProgressTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "core/base/Log.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "scene/Sprite.h"

namespace ge2d {

namespace {

constexpr float kTwoPi = 6.2831855f;
// The corners of the unit square as bit pairs (x, y), clockwise from the top right.
constexpr unsigned kCornerBits = 0x4B;

}  // namespace

// --- creation and destruction -------------------------------------------------------------------

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* timer = new (std::nothrow) ProgressTimer();
    if (timer && timer->initWithSprite(sprite)) {
        timer->autorelease();
        return timer;
    }
    delete timer;
    return nullptr;
}

ProgressTimer::~ProgressTimer() {
    freeVertices();
    GE_SAFE_RELEASE(_sprite);
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    // This comes before freeVertices because a timer that already has a sprite rebuilds when its
    // percentage changes, and that list is then dropped.
    setPercentage(0.0f);
    freeVertices();
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _type = Type::RADIAL;
    _reverseDirection = false;
    setMidpoint(Vec2(0.5f, 0.5f));
    _barChangeRate = Vec2(1.0f, 1.0f);
    setSprite(sprite);
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(programkeys::POSITION_TEXTURE_COLOR));
    // The command runs later, so the lambda reads the transform stored by draw; it holds a bare
    // this and is valid only as long as the timer.
    _customCommand.func = [this]() { onDraw(_drawTransform); };
    return true;
}

// --- settings --------------------------------------------------------------------------------------

void ProgressTimer::setPercentage(float percentage) {
    if (percentage == _percentage) return;
    _percentage = std::isnan(percentage) ? 100.0f : std::min(std::max(percentage, 0.0f), 100.0f);
    rebuild();
}

void ProgressTimer::setMidpoint(const Vec2& midpoint) {
    _midpoint = Vec2(std::min(std::max(midpoint.x, 0.0f), 1.0f), std::min(std::max(midpoint.y, 0.0f), 1.0f));
}

void ProgressTimer::setType(Type type) {
    if (type == _type) return;
    // updateBar writes into an existing list without checking its length, so a radial list of 3
    // vertices kept here would be overrun by the bar's 4.
    freeVertices();
    _type = type;
}

void ProgressTimer::setSprite(Sprite* sprite) {
    if (sprite == _sprite) return;
    // Retain first: the old sprite may hold the last reference to the new one.
    GE_SAFE_RETAIN(sprite);
    GE_SAFE_RELEASE(_sprite);
    _sprite = sprite;
    setContentSize(_sprite ? _sprite->getContentSize() : Size());
    // Only a timer that already had vertices rebuilds. The old list goes first because
    // updateRadial keeps the corner vertices when the count is unchanged, and those came from the
    // old sprite's quad.
    if (_vertices) {
        freeVertices();
        rebuild();
    }
}

// The bar's reversed form has a different vertex count: start the list afresh.
void ProgressTimer::setReverseDirection(bool reverse) {
    if (reverse == _reverseDirection) return;
    _reverseDirection = reverse;
    // A radial list needs this too: its corners run in the other order once reversed, yet the
    // count may match.
    freeVertices();
    rebuild();
}

// --- colour ------------------------------------------------------------------------------------------

void ProgressTimer::setColor(const Color3B& color) {
    if (_sprite) _sprite->setColor(color);
    updateColor();
}

const Color3B& ProgressTimer::getColor() const {
    return _sprite ? _sprite->getColor() : Node::getColor();
}

void ProgressTimer::setOpacity(uint8_t opacity) {
    if (_sprite) _sprite->setOpacity(opacity);
    updateColor();
}

uint8_t ProgressTimer::getOpacity() const {
    return _sprite ? _sprite->getOpacity() : Node::getOpacity();
}

void ProgressTimer::updateColor() {
    if (!_sprite || !_vertices) return;
    // One corner's colour serves the whole list, so a quad with differing corner colours is shown
    // in its top-left one.
    const Color4B color = _sprite->getQuad().tl.colors;
    for (int i = 0; i < _vertexCount; ++i) _vertices[i].colors = color;
}

// --- rebuilding --------------------------------------------------------------------------------------

Vec2 ProgressTimer::boundaryCorner(int index, bool reverse) {
    if (index < 0 || index > 3) return Vec2::ZERO;
    // Bits 2n and 2n+1 hold y and x of corner n; reversing reads the pairs from the other end.
    // 0x4B is 01 00 10 11: index 1 forward takes bits 3 and 2, giving (1, 0), the bottom right;
    // reversed it takes bits 5 and 4, giving (0, 0), the bottom left.
    const unsigned xBit = reverse ? 7 - 2 * index : 2 * index + 1;
    const unsigned yBit = reverse ? 6 - 2 * index : 2 * index;
    return Vec2(static_cast<float>((kCornerBits >> xBit) & 1u),
                static_cast<float>((kCornerBits >> yBit) & 1u));
}

void ProgressTimer::freeVertices() {
    std::free(_vertices);
    _vertices = nullptr;
    _vertexCount = 0;
}

bool ProgressTimer::allocateVertices(int count) {
    freeVertices();
    _vertices = static_cast<V2F_C4B_T2F*>(std::calloc(static_cast<size_t>(count), sizeof(V2F_C4B_T2F)));
    if (!_vertices) {
        logMessage("PROGRESSTIMER: cannot allocate %d vertices; nothing is drawn", count);
        return false;
    }
    _vertexCount = count;
    return true;
}

void ProgressTimer::rebuild() {
    if (!_sprite) return;
    if (_type == Type::RADIAL) {
        updateRadial();
    } else if (_type == Type::BAR) {
        updateBar();
    }
}

// Both blend the sprite's bottom-left and top-right corners, read afresh from its quad.
Vec2 ProgressTimer::vertexFromAlphaPoint(const Vec2& alpha) const {
    const V3F_C4B_T2F_Quad& quad = _sprite->getQuad();
    const Vec2 min(quad.bl.vertices.x, quad.bl.vertices.y), max(quad.tr.vertices.x, quad.tr.vertices.y);
    return Vec2(min.x * (1.0f - alpha.x) + max.x * alpha.x, min.y * (1.0f - alpha.y) + max.y * alpha.y);
}

// A turned texture rectangle runs along the other axis.
Tex2F ProgressTimer::textureCoordFromAlphaPoint(Vec2 alpha) const {
    const V3F_C4B_T2F_Quad& quad = _sprite->getQuad();
    const Tex2F min = quad.bl.texCoords, max = quad.tr.texCoords;
    if (_sprite->isTextureRectRotated()) std::swap(alpha.x, alpha.y);
    return Tex2F(min.u * (1.0f - alpha.x) + max.u * alpha.x, min.v * (1.0f - alpha.y) + max.v * alpha.y);
}

void ProgressTimer::setVertex(int index, const Vec2& alpha) {
    _vertices[index].vertices = vertexFromAlphaPoint(alpha);
    _vertices[index].texCoords = textureCoordFromAlphaPoint(alpha);
}

// A fan around the midpoint: the midpoint, 12 o'clock, the corners the sweep has passed and
// the point where the sweep meets the square's edge.
void ProgressTimer::updateRadial() {
    const float alpha = _percentage / 100.0f;
    // At 25 percent the forward sweep rotates 12 o'clock by three quarters of a turn, which ends
    // where a quarter turn the other way would; reversed, it rotates by the quarter itself.
    const float angle = kTwoPi * (_reverseDirection ? alpha : 1.0f - alpha);
    const Vec2 topMid(_midpoint.x, 1.0f);
    const Vec2 percentagePoint = topMid.rotateByAngle(_midpoint, angle);

    int index = -1;
    Vec2 hit;
    // The two ends are set by hand: both sweeps point at 12 o'clock, so their direction cannot
    // tell an empty slice from a full one. Empty gives 3 vertices with a repeated point and no
    // area; full gives 7, passing all four corners.
    if (alpha == 0.0f) {
        hit = topMid;
        index = 0;
    } else if (alpha == 1.0f) {
        hit = topMid;
        index = 4;
    } else {
        float best = std::numeric_limits<float>::max();
        // Edge i joins corner i to the corner before it, so a hit there means the sweep has passed
        // i corners. At 25 percent, forward, around the centre, it meets the right edge at (1,
        // 0.5) with i = 1.
        for (int i = 0; i <= 4; ++i) {
            Vec2 a = boundaryCorner(i % 4, _reverseDirection);
            Vec2 b = boundaryCorner((i + 3) % 4, _reverseDirection);
            // The top edge is split at 12 o'clock: its two halves are the first and last edges.
            if (i == 0) b = a + (b - a) * (1.0f - _midpoint.x);
            if (i == 4) a = a + (b - a) * (1.0f - _midpoint.x);
            float s = 0.0f, t = 0.0f;
            if (!Vec2::isLineIntersect(a, b, _midpoint, percentagePoint, &s, &t)) continue;
            // Both halves lie on the same line and give the same t, so s must pick the half. Full
            // edges need no such test: from a midpoint inside the square, the nearest crossing
            // ahead is on a real edge.
            if ((i == 0 || i == 4) && (s < 0.0f || s > 1.0f)) continue;
            if (t >= 0.0f && t < best) {
                best = t;
                index = i;
            }
        }
        hit = _midpoint + (percentagePoint - _midpoint) * best;
    }
    if (index < 0) {
        // The sweep meets no edge (a midpoint on the top edge): there is no slice to show.
        static bool reported = false;
        if (!reported) {
            reported = true;
            logMessage("PROGRESSTIMER: the sweep around (%g, %g) meets no edge; nothing is drawn",
                       _midpoint.x, _midpoint.y);
        }
        freeVertices();
        return;
    }

    // Midpoint, 12 o'clock and the meeting point, plus one vertex per passed corner. The same
    // count means the same corners, so the list can be reused; a new one is zeroed and needs them
    // written.
    const int count = index + 3;
    bool fresh = false;
    if (count != _vertexCount) {
        if (!allocateVertices(count)) return;
        fresh = true;
    }
    updateColor();
    // The centre and 12 o'clock follow the midpoint, which may have moved since the last
    // rebuild; the corners stay where they are.
    setVertex(0, _midpoint);
    setVertex(1, topMid);
    if (fresh) {
        for (int i = 0; i < index; ++i) setVertex(i + 2, boundaryCorner(i, _reverseDirection));
    }
    setVertex(count - 1, hit);
}

// A rectangle around the midpoint, slid back inside the square rather than cut.
void ProgressTimer::updateBar() {
    const float alpha = _percentage / 100.0f;
    // An axis with rate 1 spans the percentage and one with rate 0 the whole side. Rate (1, 0) at
    // 40 percent gives half (0.2, 0.5); around midpoint (0, 0.5) x runs from -0.2 to 0.2 and is
    // slid to 0..0.4, keeping its width.
    const Vec2 half(((1.0f - _barChangeRate.x) + alpha * _barChangeRate.x) * 0.5f,
                    ((1.0f - _barChangeRate.y) + alpha * _barChangeRate.y) * 0.5f);
    Vec2 min = _midpoint - half, max = _midpoint + half;
    auto slideInside = [](float& lo, float& hi) {
        if (lo < 0.0f) {
            hi += -lo;
            lo = 0.0f;
        }
        if (hi > 1.0f) {
            lo -= hi - 1.0f;
            hi = 1.0f;
        }
    };
    slideInside(min.x, max.x);
    slideInside(min.y, max.y);
    if (!_reverseDirection) {
        if (!_vertices && !allocateVertices(4)) return;
        setVertex(0, Vec2(min.x, max.y));
        setVertex(1, Vec2(min.x, min.y));
        setVertex(2, Vec2(max.x, max.y));
        setVertex(3, Vec2(max.x, min.y));
    } else {
        // For a bar of full height, vertices 0 to 3 cover the part left of it and 4 to 7 the part
        // right: with x from 0.3 to 0.7, that is 0..0.3 and 0.7..1. The outer corners do not
        // depend on the percentage, so they are written only with a new list.
        if (!_vertices) {
            if (!allocateVertices(8)) return;
            setVertex(0, Vec2(0.0f, 1.0f));
            setVertex(1, Vec2(0.0f, 0.0f));
            setVertex(6, Vec2(1.0f, 1.0f));
            setVertex(7, Vec2(1.0f, 0.0f));
        }
        setVertex(2, Vec2(min.x, max.y));
        setVertex(3, Vec2(min.x, min.y));
        setVertex(4, Vec2(max.x, max.y));
        setVertex(5, Vec2(max.x, min.y));
    }
    updateColor();
}

// --- drawing -----------------------------------------------------------------------------------------

void ProgressTimer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!_vertices || !_sprite) return;
    _customCommand.init(_globalZOrder, transform, flags);
    _drawTransform = transform;
    _drawRenderer = renderer;
    renderer->addCommand(&_customCommand);
}

void ProgressTimer::onDraw(const Mat4& transform) {
    GLProgram* program = getGLProgram();
    // Checked again because the sprite or the list may have gone since draw queued the command.
    if (!program || !_vertices || !_sprite) return;
    program->use();
    program->setUniformsForBuiltinsWithMatrix(transform);
    const BlendFunc& blend = _sprite->getBlendFunc();
    setGLBlendFunc(blend.src, blend.dst);
    enableGLVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) | (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                          (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD));
    bindGLTexture2D(_sprite->getTexture() ? _sprite->getTexture()->getName() : 0);
    // From client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    constexpr GLsizei stride = sizeof(V2F_C4B_T2F);
    // With no buffer bound, the last argument is a real address, so the list must stay in place
    // until the draw calls below. The stride steps from one interleaved vertex to the next.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                          &_vertices[0].vertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          &_vertices[0].texCoords);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          &_vertices[0].colors);
    int calls = 0;
    if (_type == Type::RADIAL) {
        glDrawArrays(GL_TRIANGLE_FAN, 0, _vertexCount);
        calls = 1;
    } else if (_type == Type::BAR && !_reverseDirection) {
        glDrawArrays(GL_TRIANGLE_STRIP, 0, _vertexCount);
        calls = 1;
    } else if (_type == Type::BAR) {
        // Two separate strips of 4, since a single strip of 8 would also fill the gap between
        // them.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, _vertexCount / 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 4, _vertexCount / 2);
        calls = 2;
    }
    if (_drawRenderer && calls > 0) {
        _drawRenderer->addDrawnBatches(calls);
        _drawRenderer->addDrawnVertices(_vertexCount);
    }
}

}  // namespace ge2d
