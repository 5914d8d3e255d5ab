// Index:
//   stroking: vertexLineToPolygon, vertexLineIntersect
//   creation and storage
//   position, texture
//   update (ageing, appending, texture coordinates)
//   draw

#include "scene/streak/MotionStreak.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <new>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scene/SceneServices.h"

namespace ge2d {

namespace {

// Turn angles between the incoming and outgoing segment, in radians.
constexpr float kSharpTurn = 1.2217305f;   // 70 degrees
// Both limits are compared with the angle between the directions to the next and to the previous
// point, so straight travel measures 180 degrees and a full reversal 0.
constexpr float kGentleTurn = 2.9670596f;  // 170 degrees

Vec2 perpendicular(const Vec2& v) {
    return Vec2(-v.y, v.x);
}

// The direction of the stroke's width at point i of n.
Vec2 strokeDirection(const Vec2* points, unsigned int i, unsigned int n) {
    const Vec2& p = points[i];
    if (i == 0) return perpendicular((p - points[1]).getNormalized());
    if (i == n - 1) return perpendicular((points[n - 2] - p).getNormalized());
    const Vec2 toNext = (points[i + 1] - p).getNormalized();
    const Vec2 toPrev = (points[i - 1] - p).getNormalized();
    const float angle = std::acos(toNext.dot(toPrev));
    // A sharp turn strokes across the bisector, a gentle one along it; nearly straight, across
    // the chord.
    if (angle < kSharpTurn) return perpendicular(((toNext + toPrev) * 0.5f).getNormalized());
    // At the corner (0, 0), (1, 0), (1, 1) the directions are (0, 1) and (-1, 0); they meet at 90
    // degrees, and the width follows their bisector, about (-0.71, 0.71).
    if (angle < kGentleTurn) return ((toNext + toPrev) * 0.5f).getNormalized();
    // Near 180 degrees the two directions almost cancel and their sum has no dependable direction,
    // so the chord between the neighbours is used.
    return perpendicular((points[i + 1] - points[i - 1]).getNormalized());
}

}  // namespace

// --- stroking -----------------------------------------------------------------------------------------

void vertexLineToPolygon(const Vec2* points, float strokeWidth, Vec2* vertices, unsigned int offset,
                         unsigned int count) {
    // Both arrays are indexed from the start of the line, not from offset: point i owns vertices
    // 2i and 2i + 1. vertices therefore needs room for 2 * (offset + count) entries, and the point
    // before a non-zero offset must already be stroked.
    const unsigned int n = offset + count;
    if (n <= 1) return;
    const float half = strokeWidth * 0.5f;
    for (unsigned int i = offset; i < n; ++i) {
        const Vec2 perp = strokeDirection(points, i, n);
        vertices[2 * i] = points[i] + perp * half;
        vertices[2 * i + 1] = points[i] - perp * half;
    }
    // Untangling: where the sides of a segment would cross (the line from A to D misses the
    // one from B to C between A and D), the next point's sides change places.
    for (unsigned int i = offset > 0 ? offset - 1 : 0; i + 2 <= n; ++i) {
        const Vec2& a = vertices[2 * i];
        const Vec2& b = vertices[2 * i + 1];
        Vec2& c = vertices[2 * i + 2];
        Vec2& d = vertices[2 * i + 3];
        float s = 0.0f;
        // With A (0, 1), B (0, -1), C (1, 1) and D (1, -1), A-D and B-C cross at s = 0.5 and
        // nothing changes. With C and D exchanged the two lines are parallel, there is no meeting
        // point, and the swap restores the order.
        const bool meet = vertexLineIntersect(a.x, a.y, d.x, d.y, b.x, b.y, c.x, c.y, &s);
        if (!meet || s < 0.0f || s > 1.0f) std::swap(c, d);
    }
}

// Returns false, leaving *s unwritten, for a segment of no length or for parallel lines. Otherwise
// s places the crossing on AB, 0 at A and 1 at B. It may fall outside that range, since both
// segments are treated as endless lines; the caller checks it.
bool vertexLineIntersect(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy,
                         float* s) {
    if ((ax == bx && ay == by) || (cx == dx && cy == dy)) return false;
    const float abx = bx - ax, aby = by - ay;
    const float length = std::sqrt(abx * abx + aby * aby);
    const float cosine = abx / length, sine = aby / length;
    // C and D in a frame whose x axis runs from A along AB.
    const float cxr = (cx - ax) * cosine + (cy - ay) * sine;
    const float cyr = (cy - ay) * cosine - (cx - ax) * sine;
    const float dxr = (dx - ax) * cosine + (dy - ay) * sine;
    const float dyr = (dy - ay) * cosine - (dx - ax) * sine;
    // Equal heights above AB mean CD runs parallel to it, and the division below would be by zero.
    // Example: A (0, 0), B (4, 0), C (1, 1), D (3, -1) cross at x = 3 + (1 - 3) * -1 / (-1 - 1) =
    // 2, so s is 2 / 4 = 0.5.
    if (cyr == dyr) return false;
    *s = (dxr + (cxr - dxr) * dyr / (dyr - cyr)) / length;
    return true;
}

// --- creation and storage -------------------------------------------------------------------------

MotionStreak* MotionStreak::create(float fade, float minSegment, float strokeWidth, const Color3B& color,
                                   const std::string& textureFile) {
    TextureCache* cache = sceneServices().textureCache;
    Texture2D* texture = cache ? cache->addImage(textureFile) : nullptr;
    if (!texture) {
        logMessage("STREAK: cannot load the texture \"%s\"; no streak made", textureFile.c_str());
        return nullptr;
    }
    return createWithTexture(fade, minSegment, strokeWidth, color, texture);
}

MotionStreak* MotionStreak::createWithTexture(float fade, float minSegment, float strokeWidth,
                                              const Color3B& color, Texture2D* texture) {
    auto* streak = new (std::nothrow) MotionStreak();
    if (!streak) return nullptr;
    if (!streak->initWithFade(fade, minSegment, strokeWidth, color, texture)) {
        delete streak;
        return nullptr;
    }
    streak->autorelease();
    return streak;
}

MotionStreak::~MotionStreak() {
    GE_SAFE_RELEASE(_texture);
    freeArrays();
}

void MotionStreak::freeArrays() {
    delete[] _points;
    delete[] _pointLife;
    delete[] _stripVertices;
    delete[] _stripColors;
    delete[] _stripTexCoords;
    _points = _stripVertices = nullptr;
    _pointLife = nullptr;
    _stripColors = nullptr;
    _stripTexCoords = nullptr;
}

bool MotionStreak::initWithFade(float fade, float minSegment, float strokeWidth, const Color3B& color,
                                Texture2D* texture) {
    // Room for `fade` seconds of points at 60 a second: a fade that is not a positive number
    // of seconds (or beyond any sane length) has no such room.
    constexpr float kLongestFade = 3600.0f;
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(fade > 0.0f && fade <= kLongestFade)) {
        logMessage("STREAK: fade time %g s refused (0 to %g s)", static_cast<double>(fade),
                   static_cast<double>(kLongestFade));
        return false;
    }
    if (!texture) {
        logMessage("STREAK: no texture; no streak made");
        return false;
    }
    // The node stays at the origin; the streak's own position setters move only the head.
    Node::setPosition(Vec2::ZERO);
    setAnchorPoint(Vec2::ZERO);
    setIgnoreAnchorPointForPosition(true);
    _positionSet = false;
    _streakPosition = Vec2::ZERO;
    _incrementalStroke = true;
    // -1 asks for a default: a stroke 10 wide gets a minimum segment of 2. It is kept squared so
    // that appendHead can compare distances without a square root.
    if (minSegment == -1.0f) minSegment = strokeWidth / 5.0f;
    _minSegmentSquared = minSegment * minSegment;
    _strokeWidth = strokeWidth;
    _fadePerSecond = 1.0f / fade;
    // Half a second gives 30 + 2 = 32 points; the strip arrays hold twice that, one vertex for
    // each side of a point.
    _maxPoints = static_cast<unsigned int>(fade * 60.0f) + 2;
    _pointCount = 0;
    _texturedPointCount = 0;
    freeArrays();
    _points = new (std::nothrow) Vec2[_maxPoints];
    _pointLife = new (std::nothrow) float[_maxPoints];
    _stripVertices = new (std::nothrow) Vec2[_maxPoints * 2];
    _stripColors = new (std::nothrow) Color4B[_maxPoints * 2];
    _stripTexCoords = new (std::nothrow) Tex2F[_maxPoints * 2];
    if (!_points || !_pointLife || !_stripVertices || !_stripColors || !_stripTexCoords) {
        freeArrays();
        return false;
    }
    _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    setGLProgramState(GLProgramState::getOrCreateWithGLProgramName(programkeys::POSITION_TEXTURE_COLOR));
    setTexture(texture);
    setColor(color);
    _customCommand.func = [this]() { onDraw(); };
    scheduleUpdate();
    return true;
}

// --- position, texture --------------------------------------------------------------------------------

void MotionStreak::setPosition(const Vec2& position) {
    _positionSet = true;
    _streakPosition = position;
}

void MotionStreak::setPositionXY(float x, float y) {
    _positionSet = true;
    _streakPosition = Vec2(x, y);
}

void MotionStreak::getPositionXY(float* x, float* y) const {
    *x = _streakPosition.x;
    *y = _streakPosition.y;
}

void MotionStreak::setPositionX(float x) {
    _positionSet = true;
    _streakPosition.x = x;
}

void MotionStreak::setPositionY(float y) {
    _positionSet = true;
    _streakPosition.y = y;
}

void MotionStreak::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    // The new texture is retained before the old one is released; the streak holds one reference,
    // given back in the destructor.
    GE_SAFE_RETAIN(texture);
    GE_SAFE_RELEASE(_texture);
    _texture = texture;
}

// --- update -------------------------------------------------------------------------------------------

void MotionStreak::update(float dt) {
    // Until a position setter is called there is no head to follow; without this test the streak
    // would begin at the origin.
    if (!_positionSet) return;
    // Ageing comes first: it can free a slot in a full array for the head, and a point added now
    // starts with full life rather than losing dt at once.
    agePoints(dt);
    appendHead();
    if (!_incrementalStroke) vertexLineToPolygon(_points, _strokeWidth, _stripVertices, 0, _pointCount);
    // The coordinates depend only on the number of points, so they are rebuilt only when it
    // changes. Four points get v = 0, 0.25, 0.5 and 0.75, oldest first.
    if (_pointCount != 0 && _pointCount != _texturedPointCount) {
        const float step = 1.0f / static_cast<float>(_pointCount);
        for (unsigned int i = 0; i < _pointCount; ++i) {
            _stripTexCoords[2 * i] = Tex2F(0.0f, step * static_cast<float>(i));
            _stripTexCoords[2 * i + 1] = Tex2F(1.0f, step * static_cast<float>(i));
        }
        _texturedPointCount = _pointCount;
    }
}

// Each point loses dt / fade of its life; the survivors close up in order and their alpha
// follows their life.
void MotionStreak::agePoints(float dt) {
    const float loss = dt * _fadePerSecond;
    unsigned int removed = 0;
    for (unsigned int i = 0; i < _pointCount; ++i) {
        _pointLife[i] -= loss;
        if (_pointLife[i] <= 0.0f) {
            ++removed;
            continue;
        }
        // With lives 0.01, 0.5 and 0.8 and a loss of 0.02, the first point goes and the others
        // move to slots 0 and 1. A target is never above its source, so ascending order overwrites
        // nothing still to be read.
        const unsigned int to = i - removed;
        if (removed > 0) {
            _pointLife[to] = _pointLife[i];
            _points[to] = _points[i];
            for (unsigned int side = 0; side < 2; ++side) {
                _stripVertices[2 * to + side] = _stripVertices[2 * i + side];
                Color4B& colour = _stripColors[2 * to + side];
                const Color4B& from = _stripColors[2 * i + side];
                colour.r = from.r, colour.g = from.g, colour.b = from.b;
            }
        }
        // Life stays within (0, 1], so the product fits a byte.
        const auto alpha = static_cast<uint8_t>(_pointLife[to] * 255.0f);
        _stripColors[2 * to].a = _stripColors[2 * to + 1].a = alpha;
    }
    _pointCount -= removed;
}

// Records the head when there is room and it moved far enough from the last two points.
void MotionStreak::appendHead() {
    if (_pointCount >= _maxPoints) return;
    if (_pointCount > 0) {
        if (_points[_pointCount - 1].distanceSquared(_streakPosition) < _minSegmentSquared) return;
        // Twice the square is a factor of about 1.41 in distance: with a minimum of 2, the head
        // must be at least 2 from the last point and about 2.83 from the one before, which holds
        // back points that double back on the line.
        if (_pointCount > 1 &&
            _points[_pointCount - 2].distanceSquared(_streakPosition) < _minSegmentSquared * 2.0f)
            return;
    }
    const unsigned int i = _pointCount;
    _points[i] = _streakPosition;
    _pointLife[i] = 1.0f;
    const Color4B colour(_displayedColor, 255);
    _stripColors[2 * i] = _stripColors[2 * i + 1] = colour;
    // A lone point has no direction, so its vertices stay unwritten until a second arrives, and
    // draw skips a single point. The second call strokes both; after that only the new point is
    // stroked, as the end of the line, and older vertices are not revisited.
    if (i > 0 && _incrementalStroke) {
        if (i == 1) {
            vertexLineToPolygon(_points, _strokeWidth, _stripVertices, 0, 2);
        } else {
            vertexLineToPolygon(_points, _strokeWidth, _stripVertices, i, 1);
        }
    }
    ++_pointCount;
}

// --- draw ------------------------------------------------------------------------------------------------

void MotionStreak::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_pointCount <= 1) return;
    _customCommand.init(_globalZOrder, transform, flags);
    // Saved for onDraw, which runs as the command's callback and is passed no arguments.
    _drawRenderer = renderer;
    _drawTransform = transform;
    renderer->addCommand(&_customCommand);
}

void MotionStreak::onDraw() {
    Renderer* renderer = _drawRenderer;
    const Mat4& transform = _drawTransform;
    GLProgram* program = getGLProgram();
    if (!program || !_texture) return;
    program->use();
    program->setUniformsForBuiltinsWithMatrix(transform);
    enableGLVertexAttribs((1u << GLProgram::VERTEX_ATTRIB_POSITION) | (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                          (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD));
    setGLBlendFunc(_blendFunc.src, _blendFunc.dst);
    bindGLTexture2D(_texture->getName());
    // Straight from client memory: the strip is small and changes every frame.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // With no array buffer bound, the pointer arguments are client addresses; with one bound, GL
    // would read them as offsets into it. Stride 0 means tightly packed.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, _stripVertices);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, 0, _stripTexCoords);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, _stripColors);
    // Ten points give 20 vertices, which the strip turns into 18 triangles.
    const auto vertices = static_cast<GLsizei>(_pointCount * 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, vertices);
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(vertices);
}

}  // namespace ge2d
