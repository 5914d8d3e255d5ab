#pragma once
// The few shapes the advert views draw, made in code so the views need nothing from the
// resource pack: flat rectangles (a white texture stretched and tinted) and the round close
// button with its white cross.

#include "core/math/Color.h"
#include "core/math/Geometry.h"
#include "scene/Sprite.h"

namespace kolva::adart {

// One point of the phone's layout in design units: the 720-unit design width is a phone
// screen of 360 points.
constexpr float kPoint = 2.0f;

// The close button's colour.
const ge2d::Color3B kCloseBlue(27, 129, 201);

// An autoreleased sprite covering `rect` (design units, origin bottom left) in one colour.
ge2d::Sprite* rectangle(const ge2d::Rect& rect, const ge2d::Color3B& colour, uint8_t opacity = 255);

// An autoreleased round close button `diameter` across, centred on its position: a blue disc
// with a white cross from 7 points in at each corner, 3 points wide.
ge2d::Sprite* closeButton(float diameter);

}  // namespace kolva::adart
