/*
 * Keeps three independent stacks of matrices and applies each push, pop, load or multiply to the
 * top of the one selected by type. reset puts an identity at the base of each stack and popMatrix
 * refuses to remove it, so reading a top needs no empty check. Callers must balance their pushes
 * and pops.
 */
#include "renderer/MatrixStack.h"

#include "core/base/Macros.h"

namespace ge2d {

namespace {
constexpr size_t kMatrixStackCapacity = 32;
}  // namespace

std::vector<Mat4>* MatrixStack::stackFor(MATRIX_STACK_TYPE type) {
    // The lookup lives in the const overload; the cast is valid because this overload runs on a
    // non-const object.
    return const_cast<std::vector<Mat4>*>(static_cast<const MatrixStack*>(this)->stackFor(type));
}

const std::vector<Mat4>* MatrixStack::stackFor(MATRIX_STACK_TYPE type) const {
    switch (type) {
        case MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW:
            return &_modelView;
        case MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION:
            return &_projection;
        case MATRIX_STACK_TYPE::MATRIX_STACK_TEXTURE:
            return &_texture;
    }
    // Reached for a value outside the enum; callers test for null and do nothing.
    return nullptr;
}

void MatrixStack::reset() {
    for (auto* stack : {&_modelView, &_projection, &_texture}) {
        stack->clear();
        // Reserving space up front means pushes up to depth 32 do not reallocate.
        stack->reserve(kMatrixStackCapacity);
        stack->push_back(Mat4::IDENTITY);
    }
}

void MatrixStack::pushMatrix(MATRIX_STACK_TYPE type) {
    if (auto* stack = stackFor(type)) {
        Mat4 top = stack->back();  // copied first: push_back may reallocate
        stack->push_back(top);
    }
}

void MatrixStack::popMatrix(MATRIX_STACK_TYPE type) {
    auto* stack = stackFor(type);
    if (!stack) return;
    // An unbalanced pop must not leave the stack empty: every reader takes its top.
    if (stack->size() <= 1) {
        GE_ASSERT(false, "popMatrix on a stack holding only its base matrix");
        return;
    }
    stack->pop_back();
}

void MatrixStack::loadIdentityMatrix(MATRIX_STACK_TYPE type) {
    if (auto* stack = stackFor(type)) stack->back() = Mat4::IDENTITY;
}

void MatrixStack::loadMatrix(MATRIX_STACK_TYPE type, const Mat4& mat) {
    if (auto* stack = stackFor(type)) stack->back() = mat;
}

void MatrixStack::multiplyMatrix(MATRIX_STACK_TYPE type, const Mat4& mat) {
    if (auto* stack = stackFor(type)) stack->back().multiply(mat);
}

// The reference points into the live stack: a later load changes what it reads, and a pop or a
// reallocating push can invalidate it. Copy the matrix to keep it.
const Mat4& MatrixStack::getMatrix(MATRIX_STACK_TYPE type) const {
    if (type == MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION) return _projection.back();
    if (type == MATRIX_STACK_TYPE::MATRIX_STACK_TEXTURE) return _texture.back();
    return _modelView.back();
}

// The base matrix counts, so the depth is 1 after reset and 3 after two pushes.
size_t MatrixStack::getDepth(MATRIX_STACK_TYPE type) const {
    const auto* stack = stackFor(type);
    return stack ? stack->size() : 0;
}

}  // namespace ge2d
