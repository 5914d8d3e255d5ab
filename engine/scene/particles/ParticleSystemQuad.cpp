// Index:
//   creation, storage and GL buffers
//   texture and texture coordinates
//   capacity
//   quads (rebuilt after each simulation step), upload and draw

#include "scene/particles/ParticleSystemQuad.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/Log.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

namespace ge2d {

namespace {

// Data flows from the base class's particle arrays into an array of quads, and from there to a GL
// buffer and to the renderer. Initialising allocates quads and indices for the whole capacity,
// fills the indices, then copies both arrays into GL buffers. Texture coordinates are written when
// the texture, its rectangle or the storage changes, while updateParticleQuads rewrites only
// corners and colours of live particles. postStep uploads the array, and draw submits that same
// client array. Arrays and buffers are sized together, so growth has to rebuild them all.
constexpr size_t kQuadBytes = sizeof(V3F_C4B_T2F_Quad);
constexpr size_t kQuadIndexBytes = 6 * sizeof(GLushort);
constexpr float kDegreesToRadians = 0.017453292f;

// Four vertices per quad set the ceiling: with 16384 quads the last one uses vertices 65532 to
// 65535, and one more would need index 65536, which a GLushort cannot hold. Zero is accepted.
bool capacityAllowed(int count) {
    if (count >= 0 && count <= ParticleSystemQuad::kMaxCapacity) return true;
    logMessage("PARTICLES: capacity %d refused (0..%d with 16-bit indices)", count,
               ParticleSystemQuad::kMaxCapacity);
    return false;
}

// A colour channel as a byte: truncated toward zero, low 8 bits. Going through a 32-bit
// integer keeps values outside 0..255 defined; a value no integer holds becomes 0.
uint8_t channelByte(float value) {
    // Converting a float outside the int32 range is undefined, so the range is tested first; NaN
    // fails both comparisons and also gives 0. Within range the byte wraps rather than clamps:
    // 257.5 becomes 257, then 1, and -1 becomes 255.
    const bool fits = value > -2147483648.0f && value < 2147483648.0f;
    const int32_t whole = fits ? static_cast<int32_t>(value) : 0;
    return static_cast<uint8_t>(static_cast<uint32_t>(whole) & 0xffu);
}

void setCorner(V3F_C4B_T2F& vertex, float dx, float dy, float c, float s, float cx, float cy) {
    vertex.vertices.x = dx * c - dy * s + cx;
    vertex.vertices.y = dx * s + dy * c + cy;
}

}  // namespace

// --- creation, storage and GL buffers ------------------------------------------------------------

ParticleSystemQuad* ParticleSystemQuad::createWithTotalParticles(int count) {
    auto* system = new (std::nothrow) ParticleSystemQuad();
    if (!system) return nullptr;
    if (!system->initWithTotalParticles(count)) {
        delete system;
        return nullptr;
    }
    system->autorelease();
    return system;
}

ParticleSystemQuad::~ParticleSystemQuad() {
    std::free(_quads);
    std::free(_indices);
    releaseBuffers();
}

std::string ParticleSystemQuad::getDescription() const {
    return "<ParticleSystemQuad | Tag = " + std::to_string(_tag) +
           ", Total Particles = " + std::to_string(_totalParticles) + ">";
}

bool ParticleSystemQuad::initWithTotalParticles(int count) {
    // Checked before the base class is initialised, so a refused count allocates nothing. The
    // later steps depend on their order: allocMemory and initIndices size their work by
    // _totalParticles, and setupBuffers copies the arrays they fill.
    if (!capacityAllowed(count)) return false;
    if (!ParticleSystem::initWithTotalParticles(count)) return false;
    if (!allocMemory()) return false;
    initIndices();
    setupBuffers();
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(programkeys::POSITION_TEXTURE_COLOR_NO_MVP));
    return true;
}

bool ParticleSystemQuad::allocMemory() {
    std::free(_quads);
    std::free(_indices);
    // At least one slot, because malloc(0) may return null, which the check below would take for a
    // failure at capacity 0.
    const size_t slots = std::max<size_t>(1, static_cast<size_t>(_totalParticles));
    _quads = static_cast<V3F_C4B_T2F_Quad*>(std::malloc(slots * kQuadBytes));
    _indices = static_cast<GLushort*>(std::malloc(slots * kQuadIndexBytes));
    if (!_quads || !_indices) {
        // One of the two may have succeeded. Both are freed and nulled so that the destructor, or
        // another call, does not free a stale pointer.
        std::free(_quads);
        std::free(_indices);
        _quads = nullptr;
        _indices = nullptr;
        return false;
    }
    std::fill_n(_quads, slots, V3F_C4B_T2F_Quad{});
    std::memset(_indices, 0, slots * kQuadIndexBytes);
    return true;
}

void ParticleSystemQuad::initIndices() {
    fillQuadIndices(_indices, static_cast<size_t>(_totalParticles));
}

void ParticleSystemQuad::setupBuffers() {
    if (usesVertexArrayObjects()) {
        setupVBOandVAO();
    } else {
        setupVBO();
    }
}

void ParticleSystemQuad::releaseBuffers() {
    if (_buffersVBO[0] || _buffersVBO[1]) glDeleteBuffers(2, _buffersVBO);
    _buffersVBO[0] = _buffersVBO[1] = 0;
    if (_VAOname) {
        bindGLVAO(0);
        glext::functions().deleteVertexArrays(1, &_VAOname);
        _VAOname = 0;
    }
}

void ParticleSystemQuad::setupVBOandVAO() {
    releaseBuffers();
    glext::functions().genVertexArrays(1, &_VAOname);
    bindGLVAO(_VAOname);
    createBuffers();
    constexpr GLsizei stride = sizeof(V3F_C4B_T2F);
    // createBuffers leaves GL_ARRAY_BUFFER unbound, and glVertexAttribPointer records the buffer
    // bound at the time of the call, so the vertex buffer must be bound again before the
    // attributes are described.
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, vertices)));
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, colors)));
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(V3F_C4B_T2F, texCoords)));
    // The vertex array records the index buffer bound while it is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    // The vertex array is unbound before the index buffer; the other way round it would record
    // buffer 0 and lose its indices.
    bindGLVAO(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ParticleSystemQuad::setupVBO() {
    releaseBuffers();
    createBuffers();
    // createBuffers leaves the index buffer bound; with no vertex array to hold it, that binding
    // would carry over into later indexed draws.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The vertex buffer with every slot's quad and the index buffer, both filled; the index
// buffer stays bound.
void ParticleSystemQuad::createBuffers() {
    glGenBuffers(2, _buffersVBO);
    const auto slots = static_cast<GLsizeiptr>(_totalParticles);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, slots * static_cast<GLsizeiptr>(kQuadBytes), _quads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, slots * static_cast<GLsizeiptr>(kQuadIndexBytes), _indices,
                 GL_STATIC_DRAW);
}

// --- texture and texture coordinates -------------------------------------------------------------

void ParticleSystemQuad::initTexCoordsWithRect(const Rect& pointRect) {
    // Points to pixels: the texture's own ratio is the content scale factor it was made at.
    float scale = 1.0f;
    if (_texture && _texture->getContentSize().width > 0.0f)
        scale = _texture->getContentSizeInPixels().width / _texture->getContentSize().width;
    // Example: a texture 128 pixels wide and high with a content size of 64 points gives scale 2.
    // The point rectangle (16, 0, 32, 32) becomes (32, 0, 64, 64) in pixels, so left is 32 / 128 =
    // 0.25, right 0.75, top 0 and bottom 0.5. The horizontal ratio serves both axes.
    const Rect rect(pointRect.origin.x * scale, pointRect.origin.y * scale, pointRect.size.width * scale,
                    pointRect.size.height * scale);
    float wide = pointRect.size.width, high = pointRect.size.height;
    if (_texture) {
        wide = static_cast<float>(_texture->getPixelsWide());
        high = static_cast<float>(_texture->getPixelsHigh());
    }
    const float left = rect.origin.x / wide;
    const float right = left + rect.size.width / wide;
    const float top = rect.origin.y / high;
    const float bottom = top + rect.size.height / high;
    // Image rows run top down, so v grows downward.
    for (int i = 0; i < _totalParticles; ++i) {
        V3F_C4B_T2F_Quad& q = _quads[i];
        q.bl.texCoords = Tex2F(left, bottom);
        q.br.texCoords = Tex2F(right, bottom);
        q.tl.texCoords = Tex2F(left, top);
        q.tr.texCoords = Tex2F(right, top);
    }
}

void ParticleSystemQuad::updateTexCoords() {
    if (!_texture) return;
    const Size size = _texture->getContentSize();
    initTexCoordsWithRect(Rect(0.0f, 0.0f, size.width, size.height));
}

void ParticleSystemQuad::setTextureWithRect(Texture2D* texture, const Rect& rect) {
    if (!_texture || !texture || texture->getName() != _texture->getName())
        ParticleSystem::setTexture(texture);
    initTexCoordsWithRect(rect);
}

void ParticleSystemQuad::setTexture(Texture2D* texture) {
    if (!texture) {
        logMessage("PARTICLES: a null texture refused; the system keeps its texture");
        return;
    }
    const Size size = texture->getContentSize();
    setTextureWithRect(texture, Rect(0.0f, 0.0f, size.width, size.height));
}

// --- capacity ------------------------------------------------------------------------------------------

void ParticleSystemQuad::setTotalParticles(int count) {
    if (!capacityAllowed(count)) return;
    if (count > _allocatedParticles) {
        // Everything is allocated before anything is given up, so a failure keeps the
        // system as it was.
        ParticleData fresh;
        if (!fresh.init(count)) {
            logMessage("PARTICLES: no memory for %d particles; capacity stays %d", count,
                       _allocatedParticles);
            return;
        }
        auto* quads = static_cast<V3F_C4B_T2F_Quad*>(std::realloc(_quads, count * kQuadBytes));
        // realloc frees the old block when it succeeds, so the new pointer is stored at once. If
        // the second call fails, the first array is merely larger than needed and still holds its
        // old contents, so the old capacity stays valid for both.
        if (quads) _quads = quads;
        auto* indices = static_cast<GLushort*>(std::realloc(_indices, count * kQuadIndexBytes));
        if (indices) _indices = indices;
        if (!quads || !indices) {
            logMessage("PARTICLES: no memory for %d quads; capacity stays %d", count, _allocatedParticles);
            return;
        }
        _particleData.swap(fresh);
        // The grown tail is uninitialised, so all quads are cleared. That also wipes the texture
        // coordinates, which is why updateTexCoords runs below and sets them from the whole
        // texture.
        std::fill_n(_quads, count, V3F_C4B_T2F_Quad{});
        std::memset(_indices, 0, count * kQuadIndexBytes);
        _allocatedParticles = count;
        _totalParticles = count;
        initIndices();
        setupBuffers();
        updateTexCoords();
    } else {
        _totalParticles = count;
    }
    // At this rate births balance deaths at full capacity: 200 particles living 2 seconds give 100
    // a second.
    _emissionRate = static_cast<float>(_totalParticles) / _life;
    resetSystem();
}

// --- quads, upload and draw ------------------------------------------------------------------------------

void ParticleSystemQuad::updateParticleQuads() {
    // Live particles occupy indices 0 to n - 1, so just the first n quads are rewritten. Quads
    // past them keep stale corners, which draw leaves out by passing _particleCount.
    if (_particleCount <= 0) return;
    const ParticleData& d = _particleData;
    const int n = _particleCount;
    const Vec2 current = currentStartPosition();

    // Centres in the node's space: a particle stays where it was spawned (free: in the
    // world; relative: in the parent) however the emitter moved since.
    auto build = [&](auto centreOf) {
        for (int i = 0; i < n; ++i) {
            float cx, cy;
            centreOf(i, &cx, &cy);
            V3F_C4B_T2F_Quad& q = _quads[i];
            const float h = d.size[i] / 2.0f;
            const float rotation = d.rotation[i];
            float c = 1.0f, s = -0.0f;  // cos and sin(-angle) of no rotation
            if (rotation != 0.0f) {
                const float theta = rotation * kDegreesToRadians;
                c = std::cos(theta);
                // The negated angle makes positive rotation clockwise with y up. At 90 degrees c
                // is 0 and s is -1, so the top-left corner (-h, h) lands at (h, h).
                s = std::sin(-theta);
            }
            setCorner(q.bl, -h, -h, c, s, cx, cy);
            setCorner(q.br, h, -h, c, s, cx, cy);
            setCorner(q.tl, -h, h, c, s, cx, cy);
            setCorner(q.tr, h, h, c, s, cx, cy);
            const float a = d.colorA[i];
            Color4B color;
            // This branch premultiplies: red 1.0 with alpha 0.5 gives the bytes 127 and 127 here,
            // against 255 and 127 in the other one.
            if (_opacityModifiesRGB) {
                color = Color4B(channelByte(d.colorR[i] * a * 255.0f), channelByte(d.colorG[i] * a * 255.0f),
                                channelByte(d.colorB[i] * a * 255.0f), channelByte(a * 255.0f));
            } else {
                color = Color4B(channelByte(d.colorR[i] * 255.0f), channelByte(d.colorG[i] * 255.0f),
                                channelByte(d.colorB[i] * 255.0f), channelByte(a * 255.0f));
            }
            q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = color;
        }
    };

    switch (_positionType) {
        case PositionType::FREE: {
            // The inverse world transform is fetched once and applied by hand to each start
            // position: m is column-major, with the translation in m[12] and m[13]. p1 - p2 is how
            // far the emitter has moved since the spawn, measured in node space, because posx and
            // posy are node coordinates.
            const Mat4 toNode = getWorldToNodeTransform();
            const float* m = toNode.m;
            const Vec2 p1 = convertToNodeSpace(current);
            build([&](int i, float* cx, float* cy) {
                const float sx = d.startPosX[i], sy = d.startPosY[i];
                const float p2x = m[0] * sx + m[4] * sy + m[12];
                const float p2y = m[1] * sx + m[5] * sy + m[13];
                *cx = d.posx[i] - (p1.x - p2x);
                *cy = d.posy[i] - (p1.y - p2y);
            });
            break;
        }
        case PositionType::RELATIVE:
            // Example: spawned with the emitter at x = 100, now at 120, with posx 5. The centre is
            // 5 - (120 - 100) = -15 in the node, which is 105 in the parent if the node is neither
            // rotated nor scaled, just where it would be without the move.
            build([&](int i, float* cx, float* cy) {
                *cx = d.posx[i] - (current.x - d.startPosX[i]);
                *cy = d.posy[i] - (current.y - d.startPosY[i]);
            });
            break;
        case PositionType::GROUPED:
            build([&](int i, float* cx, float* cy) {
                *cx = d.posx[i];
                *cy = d.posy[i];
            });
            break;
    }
}

void ParticleSystemQuad::postStep() {
    if (!_buffersVBO[0] || _totalParticles <= 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    // Slots up to the capacity are sent, not just the live ones, so new texture coordinates arrive
    // for all of them. Lowering the capacity keeps the old buffer, which is then larger than this
    // upload.
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(_totalParticles) * kQuadBytes, _quads);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ParticleSystemQuad::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_particleCount < 1) return;
    if (!_texture) {
        // The flag keeps a system without a texture from logging every frame.
        if (!_warnedNoTexture) {
            logMessage("PARTICLES: %s has no texture; not drawn", getDescription().c_str());
            _warnedNoTexture = true;
        }
        return;
    }
    _quadCommand.init(_globalZOrder, _texture->getName(), getGLProgramState(), _blendFunc, _quads,
                      _particleCount, transform, flags);
    renderer->addCommand(&_quadCommand);
}

}  // namespace ge2d
