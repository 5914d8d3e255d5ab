#pragma once
// A label of the screens fitted to a width: a name on a row, a score beside a burst.

#include <string>

namespace ge2d {
class Label;
}

// zuDisplay's label at `size` when the text fits `width`, else at the largest size down to
// `least` that fits, else at `least` (the caller cuts it).
ge2d::Label* NewLabelWithin(const std::string& text, int size, int least, float width);
