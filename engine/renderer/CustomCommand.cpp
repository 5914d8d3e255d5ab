/*
 * Carries a callback through the render queue; init sets only the ordering and transform data, and
 * a command with an empty func does nothing when executed.
 */
#include "renderer/CustomCommand.h"

namespace ge2d {

CustomCommand::CustomCommand() {
    _type = Type::CUSTOM_COMMAND;
}

CustomCommand::~CustomCommand() = default;

void CustomCommand::init(float globalOrder, const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
}

void CustomCommand::init(float globalOrder) {
    _globalOrder = globalOrder;
}

void CustomCommand::execute(Renderer&) {
    if (func) func();
}

}  // namespace ge2d
