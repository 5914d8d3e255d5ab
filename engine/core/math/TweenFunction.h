#pragma once
// Stateless easing curves: time fraction t (0 at the start, 1 at the end) -> progress.
// Inputs outside 0..1 are not clamped.

namespace ge2d {
namespace tweenfunc {

float sineEaseIn(float t);
float sineEaseOut(float t);
float quintEaseOut(float t);
float easeOutByRate(float t, float rate);

}  // namespace tweenfunc

using tweenfunc::easeOutByRate;
using tweenfunc::quintEaseOut;
using tweenfunc::sineEaseIn;
using tweenfunc::sineEaseOut;

}  // namespace ge2d
