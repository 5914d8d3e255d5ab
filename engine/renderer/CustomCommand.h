#pragma once
// A command that runs a callback when the renderer reaches it (after flushing batches).

#include <functional>

#include "renderer/RenderCommand.h"

namespace ge2d {

class Renderer;

class CustomCommand : public RenderCommand {
public:
    CustomCommand();
    ~CustomCommand() override;

    void init(float globalOrder, const Mat4& modelView, uint32_t flags);
    // Only the global order; 3D and depth stay as they were.
    void init(float globalOrder);
    void initWithGlobalOrder(float globalOrder) { init(globalOrder); }

    // Run by `renderer`, the one drawing the queue.
    void execute(Renderer& renderer);

    std::function<void()> func;
};

}  // namespace ge2d
