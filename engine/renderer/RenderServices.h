#pragma once
// What the renderer's classes need of the engine that runs them, in one record that the
// director fills when it starts and empties when it goes. A renderer running commands
// hands itself to them; the record's renderer serves what is made or drawn outside a
// render pass (render-queue ids of group commands, counts of atlases drawn directly).

#include "renderer/MatrixStack.h"

namespace ge2d {

class Renderer;
class Scheduler;

struct RenderServices {
    // The frame's matrix stacks; the built-in shader uniforms read their tops.
    MatrixStack matrices;
    // The director's renderer; null without a director.
    Renderer* renderer = nullptr;
    // Runs the texture cache's loaded-image callbacks on the engine thread; null without a
    // director.
    Scheduler* scheduler = nullptr;
    // Pixels per point of the content.
    float contentScaleFactor = 1.0f;
    // Seconds of animation (frames drawn x the animation interval): the time uniforms.
    float shaderTime = 0.0f;
};

// The process's record.
RenderServices& renderServices();

}  // namespace ge2d
