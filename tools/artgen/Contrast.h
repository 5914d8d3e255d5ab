#pragma once
// The web's relative luminance of a colour and the contrast ratio of two, 1 to 21: the one
// measure the art tool holds picture words to and the screen-layout check holds labels to.
// Any colour with 0-255 channels r, g and b (alpha, if any, left aside).

#include <algorithm>
#include <cmath>

namespace artgen {

template <class Colour>
double luminance(const Colour& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

template <class Colour>
double contrast(const Colour& a, const Colour& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace artgen
