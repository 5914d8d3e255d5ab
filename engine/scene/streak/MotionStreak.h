#pragma once
// MotionStreak: a fading textured ribbon behind a moving point. Setting the streak's position
// moves the head of the ribbon (the node itself stays at the origin of its parent); every
// frame the streak records the head as a new point when it moved far enough, ages the points
// (each lives `fade` seconds), drops the dead ones and strokes the polyline into a triangle
// strip whose alpha follows each point's remaining life. The opacity setters do nothing: the
// alpha comes only from the points' life.
//
// Index: vertexLineToPolygon and vertexLineIntersect (the stroking); MotionStreak: creation,
// position, texture and blending, update and draw, fields.

#include <cstdint>
#include <string>

#include "core/math/Color.h"
#include "core/math/Vec2.h"
#include "renderer/CustomCommand.h"
#include "renderer/RenderTypes.h"
#include "scene/Node.h"
#include "scene/TextureProtocol.h"

namespace ge2d {

class Texture2D;

// Fills vertices[2i] and vertices[2i + 1], the two sides of the stroke at point i, for the
// points offset .. offset + count - 1 of a polyline of offset + count points; the sides are
// swapped where needed so the strip never crosses itself between consecutive points.
void vertexLineToPolygon(const Vec2* points, float strokeWidth, Vec2* vertices, unsigned int offset,
                         unsigned int count);

// Whether the line through A and B meets the line through C and D; `s` is where, as a
// fraction of the way from A to B. False for a degenerate line (A == B or C == D) and for
// parallel lines.
bool vertexLineIntersect(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy,
                         float* s);

class MotionStreak : public Node, public TextureProtocol {
public:
    // `minSegment` of -1 means a fifth of the stroke width. Null (logged) when the texture
    // file does not load or the fade time is not a positive number of seconds.
    static MotionStreak* create(float fade, float minSegment, float strokeWidth, const Color3B& color,
                                const std::string& textureFile);
    static MotionStreak* createWithTexture(float fade, float minSegment, float strokeWidth,
                                           const Color3B& color, Texture2D* texture);

    ~MotionStreak() override;

    bool initWithFade(float fade, float minSegment, float strokeWidth, const Color3B& color,
                      Texture2D* texture);

    // --- the head of the ribbon -------------------------------------------------------------
    void setPosition(const Vec2& position) override;
    const Vec2& getPosition() const override { return _streakPosition; }
    void setPositionXY(float x, float y) override;
    void getPositionXY(float* x, float* y) const override;
    void setPositionX(float x) override;
    float getPositionX() const override { return _streakPosition.x; }
    void setPositionY(float y) override;
    float getPositionY() const override { return _streakPosition.y; }
    Vec3 getPosition3D() const override { return Vec3(_streakPosition.x, _streakPosition.y, getPositionZ()); }

    // --- texture and blending --------------------------------------------------------------------
    Texture2D* getTexture() const override { return _texture; }
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    uint8_t getOpacity() const override { return 0; }
    void setOpacity(uint8_t) override {}
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() const override { return false; }

    // When clear, the whole strip is stroked again every frame instead of only the newest
    // point's vertices.
    bool isIncrementalStroke() const { return _incrementalStroke; }
    void setIncrementalStroke(bool incremental) { _incrementalStroke = incremental; }

    // --- update and draw -------------------------------------------------------------------------
    void update(float dt) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    unsigned int getMaxPoints() const { return _maxPoints; }
    unsigned int getPointCount() const { return _pointCount; }
    float getMinSegmentSquared() const { return _minSegmentSquared; }
    const Vec2* getPoints() const { return _points; }
    const float* getPointLife() const { return _pointLife; }
    const Vec2* getStripVertices() const { return _stripVertices; }
    const Color4B* getStripColors() const { return _stripColors; }
    const Tex2F* getStripTexCoords() const { return _stripTexCoords; }

protected:
    MotionStreak() = default;

    void agePoints(float dt);
    void appendHead();
    // Run by the renderer when it reaches the command queued by draw.
    void onDraw();
    void freeArrays();

    bool _incrementalStroke = false;
    bool _positionSet = false;
    Texture2D* _texture = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    Vec2 _streakPosition;
    float _strokeWidth = 0.0f;
    float _fadePerSecond = 0.0f;
    float _minSegmentSquared = 0.0f;
    unsigned int _maxPoints = 0;
    unsigned int _pointCount = 0;
    unsigned int _texturedPointCount = 0;
    Vec2* _points = nullptr;
    float* _pointLife = nullptr;
    Vec2* _stripVertices = nullptr;
    Color4B* _stripColors = nullptr;
    Tex2F* _stripTexCoords = nullptr;
    CustomCommand _customCommand;
    Renderer* _drawRenderer = nullptr;
    Mat4 _drawTransform;
};

}  // namespace ge2d
