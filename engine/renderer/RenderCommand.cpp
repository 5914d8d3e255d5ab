/*
 * Anchors the virtual destructor here, so deleting through a base pointer destroys the subclass.
 */
#include "renderer/RenderCommand.h"

namespace ge2d {

RenderCommand::~RenderCommand() = default;

}  // namespace ge2d
