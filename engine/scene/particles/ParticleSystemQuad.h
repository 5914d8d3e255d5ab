#pragma once
// ParticleSystemQuad: draws a ParticleSystem as one textured, coloured, rotated square per
// particle. It keeps a quad for every particle slot (and their GL buffers), rebuilds the
// live quads after each simulation step and submits them as one QuadCommand a frame. Every
// particle effect of the game derives from it or is made by createWithTotalParticles.
//
// Capacity: indices are 16-bit, so at most kMaxIndexedQuads (16384) particles; a larger
// capacity is refused (logged) and the old one kept.

#include <GLES2/gl2.h>

#include <string>

#include "core/math/Geometry.h"
#include "renderer/QuadCommand.h"
#include "renderer/RenderTypes.h"
#include "scene/particles/ParticleSystem.h"

namespace ge2d {

class ParticleSystemQuad : public ParticleSystem {
public:
    static constexpr int kMaxCapacity = kMaxIndexedQuads;

    // Autoreleased; null when the capacity is refused or memory cannot be had.
    static ParticleSystemQuad* createWithTotalParticles(int count);

    ~ParticleSystemQuad() override;
    std::string getDescription() const override;

    bool initWithTotalParticles(int count) override;

    // Texture coordinates of every slot from a rectangle of the texture, in points.
    void initTexCoordsWithRect(const Rect& rect);
    void setTextureWithRect(Texture2D* texture, const Rect& rect);
    // The whole texture. A null texture is refused (logged).
    void setTexture(Texture2D* texture) override;
    // Above the storage: new arrays and quads, every particle dropped. Either way the
    // emission rate becomes capacity / life and the system restarts.
    void setTotalParticles(int count) override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    const V3F_C4B_T2F_Quad* getQuads() const { return _quads; }
    GLuint getVertexBuffer() const { return _buffersVBO[0]; }

protected:
    ParticleSystemQuad() = default;

    bool allocMemory();
    void initIndices();
    void setupVBOandVAO();
    void setupVBO();
    void createBuffers();
    void setupBuffers();
    void releaseBuffers();
    void updateTexCoords();
    void updateParticleQuads() override;
    void postStep() override;

    V3F_C4B_T2F_Quad* _quads = nullptr;
    GLushort* _indices = nullptr;
    GLuint _VAOname = 0;
    GLuint _buffersVBO[2] = {0, 0};
    QuadCommand _quadCommand;
    bool _warnedNoTexture = false;
};

}  // namespace ge2d
