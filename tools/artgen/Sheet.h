#pragma once
// The pictures the word checks compare an image with (the drawing without its words, its
// words alone, without one word's fill...) are many and small, and each run of the
// rasteriser costs more to start than to draw them: so the pictures of one drawing are
// stacked into one SVG, each its own nested <svg> (its classes, size and clip kept), drawn
// at once and cut out again. Pictures of one drawing only: they share its stylesheet, and a
// rule of another drawing could match them. Each is placed at whole points, so it draws
// pixel for pixel as it does alone.

#include <string>
#include <vector>

#include "Picture.h"

namespace artgen {

// Where a picture lies in its sheet.
struct SheetCell {
    int y = 0, width = 0, height = 0;
};

// Stacks prepared SVG drawings top to bottom into one; false with the reason when one cannot
// be read.
bool stackDrawings(const std::vector<std::string>& svgs, std::string* sheet, std::vector<SheetCell>* cells,
                   std::string* error);

// A cell of a drawn sheet; empty when it lies outside.
Picture cut(const Picture& sheet, const SheetCell& cell);

}  // namespace artgen
