#pragma once
// Fixed-function render state: a StateBlock records blend, cull and depth settings with a
// mask of the entries that differ from the engine's defaults. The default block is the GL
// state tracker's record of what GL holds (GLStateTracker::fixedState), so a block can
// restore exactly what it changed. RenderState is the base of material passes (a block, a
// parent, a texture).

#include <GLES2/gl2.h>

#include <cstdint>

#include "core/base/Ref.h"

namespace ge2d {

class RenderState : public Ref {
public:
    class StateBlock : public Ref {
    public:
        // Bits of the modified mask: set when the entry differs from its default.
        enum : uint64_t {
            RS_BLEND = 0x1,
            RS_BLEND_FUNC = 0x2,
            RS_CULL_FACE = 0x4,
            RS_DEPTH_TEST = 0x8,
            RS_DEPTH_WRITE = 0x10,
            RS_DEPTH_FUNC = 0x20,
            RS_CULL_FACE_SIDE = 0x40,
            RS_FRONT_FACE = 0x800,
        };

        static StateBlock* create();
        // What GL holds (the tracker's record); null outside initialize/finalize.
        static StateBlock* getDefaultState();
        // Puts every entry the default block marks as changed, except those in
        // overrideBits, back to its default in GL and in the default block.
        static void restore(uint64_t overrideBits);

        void bind();
        void bindNoRestore();

        void setBlend(bool enabled);
        void setBlendFunc(GLenum source, GLenum destination);
        void setBlendSrc(GLenum source);
        void setBlendDst(GLenum destination);
        void setCullFace(bool enabled);
        void setCullFaceSide(GLenum side);
        void setFrontFace(GLenum winding);
        void setDepthTest(bool enabled);
        void setDepthWrite(bool enabled);
        void setDepthFunction(GLenum function);

        bool isBlend() const { return _blendEnabled; }
        GLenum getBlendSrc() const { return _blendSrc; }
        GLenum getBlendDst() const { return _blendDst; }
        bool isCullFace() const { return _cullFaceEnabled; }
        GLenum getCullFaceSide() const { return _cullFaceSide; }
        GLenum getFrontFace() const { return _frontFace; }
        bool isDepthTest() const { return _depthTestEnabled; }
        bool isDepthWrite() const { return _depthWriteEnabled; }
        GLenum getDepthFunction() const { return _depthFunction; }
        uint64_t getModifiedBits() const { return _bits; }

    private:
        friend class RenderState;
        friend class GLStateTracker;
        StateBlock() = default;
        void setBit(uint64_t bit, bool on) { _bits = on ? (_bits | bit) : (_bits & ~bit); }

        bool _cullFaceEnabled = false;
        bool _depthTestEnabled = true;
        bool _depthWriteEnabled = false;
        GLenum _depthFunction = GL_LESS;
        bool _blendEnabled = true;
        GLenum _blendSrc = GL_ONE;
        GLenum _blendDst = GL_ZERO;
        GLenum _cullFaceSide = GL_BACK;
        GLenum _frontFace = GL_CCW;
        // Stored only; nothing applies the stencil entries.
        bool _stencilTestEnabled = false;
        GLuint _stencilWrite = 0xFFFFFFFFu;
        GLenum _stencilFunction = GL_ALWAYS;
        GLint _stencilFunctionRef = 0;
        GLuint _stencilFunctionMask = 0xFFFFFFFFu;
        GLenum _stencilOpSfail = GL_KEEP;
        GLenum _stencilOpDpfail = GL_KEEP;
        GLenum _stencilOpDppass = GL_KEEP;
        uint64_t _bits = 0;

        static bool s_initialized;
    };

    // Makes the default block available; finalize withdraws it (GL keeps its state).
    static void initialize();
    static void finalize();

    RenderState() = default;
    ~RenderState() override;

    // Binds the texture on unit 0, then the blocks from the outermost ancestor down.
    void bind();

    void setStateBlock(StateBlock* block);
    StateBlock* getStateBlock() const { return _state; }
    void setParent(RenderState* parent) { _parent = parent; }
    RenderState* getParent() const { return _parent; }
    void setTexture(GLuint texture) { _texture = texture; }
    GLuint getTexture() const { return _texture; }

protected:
    static void bindFromRoot(RenderState* state);

    StateBlock* _state = nullptr;  // retained
    RenderState* _parent = nullptr;
    GLuint _texture = 0;
};

}  // namespace ge2d
