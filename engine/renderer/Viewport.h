#pragma once
// A pixel rectangle: the default viewport cameras draw into.

namespace ge2d {

struct Viewport {
    float _left = 0.0f;
    float _bottom = 0.0f;
    float _width = 1.0f;
    float _height = 1.0f;

    Viewport() = default;
    Viewport(float left, float bottom, float width, float height)
        : _left(left), _bottom(bottom), _width(width), _height(height) {}
};

}  // namespace ge2d
