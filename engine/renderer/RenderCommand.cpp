#include "renderer/RenderCommand.h"

namespace ge2d {

RenderCommand::~RenderCommand() = default;

void RenderCommand::init(float globalOrder, const Mat4& modelView, uint32_t flags) {
    (void)modelView;
    _globalOrder = globalOrder;
    if (flags & FLAGS_RENDER_AS_3D) {
        // The depth in view belongs to the camera being visited; nodes drawn outside a
        // camera's pass keep the depth they had.
        _is3D = true;
    } else {
        _is3D = false;
        _depth = 0.0f;
    }
}

}  // namespace ge2d
