#pragma once
// StencilClipping: the render-time steps of one stencil-clipped level, shared by clipping
// nodes and the widget layer's clipping layouts. Each level being drawn takes the next bit
// of the stencil buffer from one process-wide layer counter; children then draw only where
// their level's bit and every enclosing level's bit are set.
//
// A level runs, from render commands queued in one group:
//   begin()          saves the stencil and depth-write state, clears the level's bit
//                    everywhere (sets it when inverted) and lets the stencil shape write it
//                    without drawing colour;
//   (the stencil shape draws)
//   afterStencil()   restores depth writes; draws pass only where all levels' bits are set;
//   (the children draw)
//   end()            puts the saved stencil state back and frees the bit.
// Deeper than the bound frame buffer's stencil bits (8 on the game's surface, none in a
// render texture made without depth and stencil), a level clips nothing: its shape draws
// nothing, its children draw under the enclosing levels only, and one line is logged.

#include <GLES2/gl2.h>

#include <cstdint>

#include "renderer/GLStateTracker.h"

namespace ge2d {

class Renderer;

class StencilClipping {
public:
    // The levels being drawn, minus one: -1 outside any clipping.
    static int getLayer() { return s_layer; }
    // For the clipping layouts, which take their bit the same way.
    static int nextLayer() { return ++s_layer; }
    static void releaseLayer() { --s_layer; }

    // The full-screen quad that clears or sets the level's bit counts in `renderer`'s
    // statistics (may be null).
    void begin(bool inverted, Renderer* renderer);
    void afterStencil();
    void end();

    // This level's bit and every bit below it; 0 before begin.
    uint32_t getLayerMask() const { return _layerMask; }
    // False when the level lies past the frame buffer's stencil bits and clips nothing.
    bool isClipping() const { return _clipping; }

    // Draws a quad over the whole viewport with the current stencil settings.
    static void drawFullScreenQuad(Renderer* renderer);

private:
    uint32_t _layerMask = 0;
    bool _clipping = false;
    // What was in force before the level, read from the GL state tracker (never from GL:
    // this runs inside the frame).
    GLStateTracker::Stencil _savedStencil;
    bool _savedDepthWriteMask = true;

    static int s_layer;
};

}  // namespace ge2d
