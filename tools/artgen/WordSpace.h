#pragma once
// Words in art keep clear of the drawing's other marks: an icon, an arrow or a border that
// runs into a word makes it hard to read at a glance. Checked by comparing an image as drawn
// with the same drawing drawn without its words: the pixels that differ are the words' ink
// (fill and stroke); the colour most of that ink lies on is their ground. Within `margin`
// pixels of the ink, and within twice that on the ink's own row (a sign or a button's end
// beside the word), every other pixel must be that ground (or see-through). Words that
// stand on nothing (see-through ground) are not checked.

#include <string>

#include "Picture.h"

namespace artgen {

// False with what came too close, and where, in *why; also false when the pictures differ
// in size.
bool checkWordSpace(const Picture& drawn, const Picture& bare, int margin, std::string* why);

}  // namespace artgen
