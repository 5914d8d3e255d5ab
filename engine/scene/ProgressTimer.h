#pragma once
// ProgressTimer: shows part of a sprite by a percentage, as a pie slice swept clockwise from
// 12 o'clock around a midpoint (radial) or as a rectangle grown from a midpoint (bar). It
// does not draw the sprite: it reads the sprite's quad (corners, texture coordinates,
// colour) and draws its own vertex list with the sprite's texture and blend function.
//
// Points such as the midpoint are in the sprite's unit square (0..1 on each axis).

#include "renderer/CustomCommand.h"
#include "renderer/RenderTypes.h"
#include "scene/Node.h"

namespace ge2d {

class Sprite;

class ProgressTimer : public Node {
public:
    enum class Type : int { RADIAL = 0, BAR = 1 };

    static ProgressTimer* create(Sprite* sprite);

    ~ProgressTimer() override;
    bool initWithSprite(Sprite* sprite);

    // Clamped into 0..100 (not a number gives 100); an unchanged value does not rebuild.
    void setPercentage(float percentage);
    float getPercentage() const { return _percentage; }
    // Clamped into the unit square; takes effect at the next rebuild.
    void setMidpoint(const Vec2& midpoint);
    const Vec2& getMidpoint() const { return _midpoint; }
    // Drops the vertices: nothing draws until the percentage or the sprite changes.
    void setType(Type type);
    Type getType() const { return _type; }
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite; }
    // Per axis, 1 grows the bar with the percentage, 0 keeps it at full extent; takes effect
    // at the next rebuild.
    void setBarChangeRate(const Vec2& rate) { _barChangeRate = rate; }
    const Vec2& getBarChangeRate() const { return _barChangeRate; }
    // Counter-clockwise sweep, or a bar that shows what lies outside it. Rebuilds.
    void setReverseDirection(bool reverse);
    bool isReverseDirection() const { return _reverseDirection; }

    // The vertex list of the last rebuild (null while nothing is drawn).
    const V2F_C4B_T2F* getVertices() const { return _vertices; }
    int getVertexCount() const { return _vertexCount; }

    // Colour and opacity are the sprite's; changes reach the vertices at once.
    void setColor(const Color3B& color) override;
    const Color3B& getColor() const override;
    void setOpacity(uint8_t opacity) override;
    uint8_t getOpacity() const override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // A corner of the unit square, clockwise from the top right (counter-clockwise from the
    // top left when reversed); (0, 0) past index 3.
    static Vec2 boundaryCorner(int index, bool reverse);

protected:
    ProgressTimer() = default;

    void updateColor() override;
    void freeVertices();
    void rebuild();
    void updateRadial();
    void updateBar();
    bool allocateVertices(int count);
    Vec2 vertexFromAlphaPoint(const Vec2& alpha) const;
    Tex2F textureCoordFromAlphaPoint(Vec2 alpha) const;
    void setVertex(int index, const Vec2& alpha);
    void onDraw(const Mat4& transform);

    Type _type = Type::RADIAL;
    Vec2 _midpoint;
    Vec2 _barChangeRate;
    float _percentage = 0.0f;
    Sprite* _sprite = nullptr;
    int _vertexCount = 0;
    V2F_C4B_T2F* _vertices = nullptr;
    CustomCommand _customCommand;
    bool _reverseDirection = false;
    // What the queued command draws with.
    Mat4 _drawTransform;
    Renderer* _drawRenderer = nullptr;
};

}  // namespace ge2d
