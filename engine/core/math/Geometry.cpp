/*
 * Does the arithmetic behind sizes and rectangles and turns brace text into points, sizes and
 * rectangles. The rectangle methods work from the min and max edges, so they expect a width and
 * height that are not negative. The text readers go through splitBracedPair, which checks the
 * shape and hands back two pieces, and numberOf converts each piece. A rectangle is first cut into
 * two such pairs. Text of the wrong shape ends as the type's ZERO constant, which a caller can't
 * tell from a real zero.
 */
#include "core/math/Geometry.h"

#include <cfloat>
#include <cmath>

#include "core/util/Utils.h"

namespace ge2d {

bool Size::equals(const Size& other) const {
    // The tolerance is absolute, not relative. Neighbouring floats from 1 upwards are at least
    // FLT_EPSILON apart, so two values that are both 1 or more pass only when identical.
    return std::fabs(width - other.width) < FLT_EPSILON && std::fabs(height - other.height) < FLT_EPSILON;
}

bool Rect::equals(const Rect& other) const {
    return origin.equals(other.origin) && size.equals(other.size);
}

bool Rect::containsPoint(const Vec2& point) const {
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& other) const {
    // Tests for a gap on either axis and negates it. With x ranges 0..10 and 10..20, 10 < 10 is
    // false, so there is no gap.
    return !(getMaxX() < other.getMinX() || other.getMaxX() < getMinX() || getMaxY() < other.getMinY() ||
             other.getMaxY() < getMinY());
}

void Rect::merge(const Rect& other) {
    // All four edges are taken before setRect overwrites the origin and size they come from. X
    // ranges 0..10 and 5..20 give minX 0 and width 20.
    const float minX = std::min(getMinX(), other.getMinX());
    const float minY = std::min(getMinY(), other.getMinY());
    const float maxX = std::max(getMaxX(), other.getMaxX());
    const float maxY = std::max(getMaxY(), other.getMaxY());
    setRect(minX, minY, maxX - minX, maxY - minY);
}

Rect Rect::unionWithRect(const Rect& other) const {
    Rect r(*this);
    r.merge(other);
    return r;
}

namespace {

// Splits at every ',' (empty pieces kept).
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        pieces.push_back(text.substr(start, comma - start));
    // The tail after the last comma is added even when empty, so "1," gives "1" and "".
    pieces.push_back(text.substr(start));
    return pieces;
}

float numberOf(const std::string& text) {
    return static_cast<float>(engineAtof(text.c_str()));
}

// Position of the n-th (1-based) occurrence of c, or npos.
size_t findNth(const std::string& text, char c, int n) {
    // Stays npos when n is zero or less, since the loop then never runs.
    size_t pos = std::string::npos;
    for (size_t from = 0; n > 0; --n, from = pos + 1) {
        pos = text.find(c, from);
        if (pos == std::string::npos) break;
    }
    return pos;
}

}  // namespace

bool splitBracedPair(const std::string& text, std::vector<std::string>& parts) {
    parts.clear();
    if (text.empty()) return false;
    const size_t open = text.find('{');
    const size_t close = text.find('}');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    const std::string inner = text.substr(open + 1, close - open - 1);
    // Nested braces are refused here: "{{1,2}" leaves "{1,2" as the inner text.
    if (inner.empty() || inner.find_first_of("{}") != std::string::npos) return false;
    std::vector<std::string> pieces = splitAtCommas(inner);
    if (pieces.size() != 2 || pieces[0].empty() || pieces[1].empty()) return false;
    parts = std::move(pieces);
    return true;
}

Vec2 pointFromString(const std::string& text) {
    std::vector<std::string> parts;
    if (!splitBracedPair(text, parts)) return Vec2::ZERO;
    return Vec2(numberOf(parts[0]), numberOf(parts[1]));
}

Size sizeFromString(const std::string& text) {
    std::vector<std::string> parts;
    if (!splitBracedPair(text, parts)) return Size::ZERO;
    return Size(numberOf(parts[0]), numberOf(parts[1]));
}

Rect rectFromString(const std::string& text) {
    if (text.empty()) return Rect::ZERO;
    const size_t open = text.find('{');
    // In "{{1,2},{3,4}}" the third '}' is the outer one, so content becomes "{1,2},{3,4}".
    const size_t thirdClose = findNth(text, '}', 3);
    if (open == std::string::npos || thirdClose == std::string::npos || thirdClose < open) return Rect::ZERO;
    const std::string content = text.substr(open + 1, thirdClose - open - 1);

    const size_t firstClose = content.find('}');
    if (firstClose == std::string::npos) return Rect::ZERO;
    // Searching from the first '}' skips the comma inside the point. In the example that brace is
    // at index 4 and the dividing comma at 5.
    const size_t split = content.find(',', firstClose);
    if (split == std::string::npos) return Rect::ZERO;

    std::vector<std::string> point, size;
    if (!splitBracedPair(content.substr(0, split), point) ||
        !splitBracedPair(content.substr(split + 1), size))
        return Rect::ZERO;
    return Rect(numberOf(point[0]), numberOf(point[1]), numberOf(size[0]), numberOf(size[1]));
}

}  // namespace ge2d
