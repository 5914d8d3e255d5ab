/*
 * Builds a label at the wanted size and, when it is too wide, builds new ones at smaller sizes
 * until one fits or the least size is reached.
 */
#include "game/screens/FittedLabel.h"

#include <algorithm>

#include "game/display/zuDisplay.h"
#include "text/Label.h"

using ge2d::Label;

Label* NewLabelWithin(const std::string& text, int size, int least, float width) {
    zuDisplay* display = zuDisplay::GetInstance();
    Label* label = display->NewLabel(text, size);
    const float natural = label->getContentSize().width;
    if (natural <= width) return label;
    // Sizes do not scale widths exactly: step down from the proportional one until it fits.
    const int proportional = static_cast<int>(static_cast<float>(size) * width / natural);
    // At size 40, a natural width of 750 against 600 starts the search at 32; a start below
    // `least` is raised to it, so one smaller label is built at least.
    for (int smaller = std::max(least, std::min(size - 1, proportional)); smaller >= least; --smaller) {
        label = display->NewLabel(text, smaller);
        if (smaller == least || label->getContentSize().width <= width) break;
    }
    return label;
}
