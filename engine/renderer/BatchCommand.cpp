/*
 * Keeps what one atlas draw needs from init until execute, which sets the program, texture and
 * blend state before drawing the quads. Program and atlas are held as plain pointers without a
 * reference, so both must live until the command has run.
 */
#include "renderer/BatchCommand.h"

#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

namespace ge2d {

BatchCommand::BatchCommand() {
    _type = Type::BATCH_COMMAND;
}

BatchCommand::~BatchCommand() = default;

void BatchCommand::init(float globalOrder, GLProgram* program, const BlendFunc& blendType,
                        TextureAtlas* textureAtlas, const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    // The texture name is read now, so execute binds the texture the atlas had at init; 0 stands
    // for none.
    Texture2D* texture = textureAtlas ? textureAtlas->getTexture() : nullptr;
    _textureID = texture ? texture->getName() : 0;
    _shader = program;
    _blendType = blendType;
    _textureAtlas = textureAtlas;
    _mv = modelView;
}

void BatchCommand::execute(Renderer& renderer) {
    if (_shader) {
        _shader->use();
        _shader->setUniformsForBuiltinsWithMatrix(_mv);
    }
    bindGLTexture2D(_textureID);
    setGLBlendFunc(_blendType.src, _blendType.dst);
    if (_textureAtlas) _textureAtlas->drawQuads(&renderer);
}

}  // namespace ge2d
