#pragma once
// The director's frame statistics are drawn by the text layer, which sits above the
// director: it registers this hook (text::registerTextServices) and the director calls
// it. Without a hook the statistics only keep their counts and nothing is drawn.

#include <array>
#include <string>

#include "core/math/Vec2.h"

namespace ge2d {

class Renderer;

class StatsDisplay {
public:
    enum Line { FRAME_RATE = 0, DRAW_CALLS = 1, VERTICES = 2 };
    using Texts = std::array<std::string, 3>;

    virtual ~StatsDisplay() = default;
    // Makes the three labels with these texts, each scaled by `scale`, from the built-in
    // digits image; false (nothing made) when the image cannot be decoded.
    virtual bool createLabels(const Texts& texts, float scale) = 0;
    // Releases the labels and their texture.
    virtual void releaseLabels() = 0;
    virtual bool hasLabels() const = 0;
    virtual std::string getString(Line line) const = 0;
    virtual void setString(Line line, const std::string& text) = 0;
    virtual void setPosition(Line line, const Vec2& position) = 0;
    // Queues the label's drawing after what the frame has queued so far.
    virtual void visit(Line line, Renderer* renderer) = 0;
    // The text layer's caches the director's reset empties (bitmap-font configurations,
    // the FreeType library).
    virtual void purgeCaches() = 0;

    static void set(StatsDisplay* display);
    static StatsDisplay* get();
};

}  // namespace ge2d
