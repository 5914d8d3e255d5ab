#pragma once
// The three matrix stacks of a frame: model-view (each node's visit pushes its transform),
// projection (a camera pushes its view-projection) and texture. The shaders' built-in
// uniforms read their tops. A stack is never empty: every reader takes its top.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/Mat4.h"

namespace ge2d {

enum class MATRIX_STACK_TYPE : int32_t {
    MATRIX_STACK_MODELVIEW = 0,
    MATRIX_STACK_PROJECTION = 1,
    MATRIX_STACK_TEXTURE = 2,
};

// An unknown stack type changes nothing (top answers model-view, depth 0).
class MatrixStack {
public:
    MatrixStack() { reset(); }

    // Empties the three stacks and pushes one identity on each.
    void reset();
    void pushMatrix(MATRIX_STACK_TYPE type);
    // Never pops a stack's last matrix.
    void popMatrix(MATRIX_STACK_TYPE type);
    void loadIdentityMatrix(MATRIX_STACK_TYPE type);
    void loadMatrix(MATRIX_STACK_TYPE type, const Mat4& mat);
    // top = top * mat, in place.
    void multiplyMatrix(MATRIX_STACK_TYPE type, const Mat4& mat);
    const Mat4& getMatrix(MATRIX_STACK_TYPE type) const;
    size_t getDepth(MATRIX_STACK_TYPE type) const;

    // push + load on the model-view stack in one step, and its pop: what every node's
    // visit does.
    void pushModelView(const Mat4& mat) { _modelView.push_back(mat); }
    void popModelView() {
        if (_modelView.size() > 1) {
            _modelView.pop_back();
        } else {
            popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);  // refuses, and says so
        }
    }
    const Mat4& modelView() const { return _modelView.back(); }
    const Mat4& projection() const { return _projection.back(); }

private:
    std::vector<Mat4>* stackFor(MATRIX_STACK_TYPE type);
    const std::vector<Mat4>* stackFor(MATRIX_STACK_TYPE type) const;

    std::vector<Mat4> _modelView;
    std::vector<Mat4> _projection;
    std::vector<Mat4> _texture;
};

}  // namespace ge2d
