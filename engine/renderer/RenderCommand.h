#pragma once
// A render command: what a node hands the renderer instead of drawing during the visit.
// It carries a kind code, a global Z order and the flags that choose its render list;
// subclasses add the data their execution needs. Nodes own their commands and
// re-initialise them every frame; the renderer holds them only until the end of its run.

#include <cstdint>

#include "core/math/Mat4.h"

namespace ge2d {

class RenderCommand {
public:
    enum class Type : int32_t {
        UNKNOWN_COMMAND = 0,
        QUAD_COMMAND = 1,
        CUSTOM_COMMAND = 2,
        BATCH_COMMAND = 3,
        GROUP_COMMAND = 4,
        MESH_COMMAND = 5,
        PRIMITIVE_COMMAND = 6,
        TRIANGLES_COMMAND = 7,
    };

    // Draw flag asking for 3D ordering (the visit's own flags use only 1 and 2).
    static constexpr uint32_t FLAGS_RENDER_AS_3D = 8;

    virtual ~RenderCommand();

    // Stores the global order; sets 3D and depth from the flags. Leaves the transparent
    // and skip-batching flags alone.
    void init(float globalOrder, const Mat4& modelView, uint32_t flags) {
        (void)modelView;
        _globalOrder = globalOrder;
        // The depth in view belongs to the camera being visited; nodes drawn outside a
        // camera's pass keep the depth they had.
        _is3D = (flags & FLAGS_RENDER_AS_3D) != 0;
        if (!_is3D) _depth = 0.0f;
    }

    float getGlobalOrder() const { return _globalOrder; }
    Type getType() const { return _type; }
    bool isTransparent() const { return _isTransparent; }
    void setTransparent(bool transparent) { _isTransparent = transparent; }
    bool isSkipBatching() const { return _skipBatching; }
    void setSkipBatching(bool skip) { _skipBatching = skip; }
    bool is3D() const { return _is3D; }
    void set3D(bool value) { _is3D = value; }
    float getDepth() const { return _depth; }
    void setDepth(float depth) { _depth = depth; }

protected:
    RenderCommand() = default;

    Type _type = Type::UNKNOWN_COMMAND;
    float _globalOrder = 0.0f;
    bool _isTransparent = true;
    bool _skipBatching = false;
    bool _is3D = false;
    float _depth = 0.0f;
};

}  // namespace ge2d
