// Index: RenderQueue; lifetime and GL buffers; queueing; rendering (queues, list state,
// command dispatch); filling the batch arrays; drawing batches; clear and depth test.

#include "renderer/Renderer.h"

#include <algorithm>
#include <cstring>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "core/base/Prefetch.h"
#include "renderer/BatchCommand.h"
#include "renderer/CustomCommand.h"
#include "renderer/FrameBuffer.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/GLStateTracker.h"
#include "renderer/GroupCommand.h"
#include "renderer/MeshCommand.h"
#include "renderer/PrimitiveCommand.h"
#include "renderer/QuadCommand.h"
#include "renderer/RenderState.h"
#include "renderer/TrianglesCommand.h"

namespace ge2d {

namespace {

constexpr GLsizei kVertexStride = sizeof(V3F_C4B_T2F);

// Position, colour and texture coordinates of the batch layout, on the bound array buffer.
void setBatchAttribPointers() {
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, kVertexStride,
                          reinterpret_cast<GLvoid*>(offsetof(V3F_C4B_T2F, vertices)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexStride,
                          reinterpret_cast<GLvoid*>(offsetof(V3F_C4B_T2F, colors)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                          reinterpret_cast<GLvoid*>(offsetof(V3F_C4B_T2F, texCoords)));
}

constexpr uint32_t kBatchAttribMask = (1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                      (1u << GLProgram::VERTEX_ATTRIB_COLOR) |
                                      (1u << GLProgram::VERTEX_ATTRIB_TEX_COORD);

// Copies a vertex with its position moved to world space by the column-major matrix m.
inline void copyTransformed(const V3F_C4B_T2F& in, const float* m, V3F_C4B_T2F* out) {
    *out = in;
    const float x = in.vertices.x, y = in.vertices.y, z = in.vertices.z;
    out->vertices.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    out->vertices.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    out->vertices.z = m[2] * x + m[6] * y + m[10] * z + m[14];
}

// Copies count vertices moved by m. The matrix is read once: the writes could alias it.
// Inline, so that a quad's four vertices unroll where it is called with a constant count.
inline void copyAllTransformed(const V3F_C4B_T2F* in, int count, const float* matrix, V3F_C4B_T2F* out) {
    float m[16];
    std::memcpy(m, matrix, sizeof(m));
    if (m[2] == 0.0f && m[6] == 0.0f && m[8] == 0.0f && m[9] == 0.0f && m[10] == 1.0f) {
        // A 2D transform (z only moved): the same values without the products by zero.
        for (int i = 0; i < count; ++i) {
            const float x = in[i].vertices.x, y = in[i].vertices.y, z = in[i].vertices.z;
            out[i].vertices.x = m[0] * x + m[4] * y + m[12];
            out[i].vertices.y = m[1] * x + m[5] * y + m[13];
            out[i].vertices.z = z + m[14];
            out[i].colors = in[i].colors;
            out[i].texCoords = in[i].texCoords;
        }
        return;
    }
    for (int i = 0; i < count; ++i) copyTransformed(in[i], m, &out[i]);
}

// Commands live in their nodes, spread over memory: the render loop asks for the one this
// many places ahead (its bytes and the sprite vertices that follow it).
constexpr size_t kPrefetchAhead = 8;
constexpr int kPrefetchCommandLines = 5;

// Four vertices drawn as the two triangles of the quad index pattern (fillQuadIndices).
bool isQuad(const unsigned short* indices, int vertexCount, int indexCount) {
    return vertexCount == 4 && indexCount == 6 && indices[0] == 0 && indices[1] == 1 && indices[2] == 2 &&
           indices[3] == 3 && indices[4] == 2 && indices[5] == 1;
}

}  // namespace

// --- RenderQueue.

ssize_t RenderQueue::size() const {
    ssize_t total = 0;
    for (const auto& list : _commands) total += static_cast<ssize_t>(list.size());
    return total;
}

void RenderQueue::sort() {
    // Stable, so commands with equal keys keep the order they were queued in.
    auto byDepth = [](RenderCommand* a, RenderCommand* b) { return a->getDepth() > b->getDepth(); };
    auto byOrder = [](RenderCommand* a, RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    };
    std::stable_sort(_commands[TRANSPARENT_3D].begin(), _commands[TRANSPARENT_3D].end(), byDepth);
    std::stable_sort(_commands[GLOBALZ_NEG].begin(), _commands[GLOBALZ_NEG].end(), byOrder);
    std::stable_sort(_commands[GLOBALZ_POS].begin(), _commands[GLOBALZ_POS].end(), byOrder);
}

void RenderQueue::clear() {
    for (auto& list : _commands) list.clear();
}

// Read from the tracker, not from GL: a frame never asks GL for its state.
void RenderQueue::saveRenderState() {
    const RenderState::StateBlock& gl = glStateTracker().fixedState();
    _isDepthEnabled = gl.isDepthTest();
    _isCullEnabled = gl.isCullFace();
    _isDepthWrite = gl.isDepthWrite();
}

void RenderQueue::restoreRenderState() {
    GLStateTracker& gl = glStateTracker();
    gl.setCullFace(_isCullEnabled);
    gl.setDepthTest(_isDepthEnabled);
    gl.setDepthWrite(_isDepthWrite);
}

// --- Lifetime and GL buffers.

Renderer::Renderer()
    : _verts(new V3F_C4B_T2F[VBO_SIZE]()),
      _indices(new GLushort[INDEX_VBO_SIZE]()),
      _quadVerts(new V3F_C4B_T2F[VBO_SIZE]()),
      _quadIndices(new GLushort[INDEX_VBO_SIZE]()) {
    _commandGroupStack.push_back(0);
    _renderGroups.emplace_back();
    // Sprites are quads: with the index array holding the quad pattern, a batch of them
    // writes no indices at all.
    fillQuadIndices(_indices.get(), static_cast<size_t>(INDEX_VBO_SIZE / 6));
    _queuedTriangleRuns.reserve(BATCH_TRIAGCOMMAND_RESERVED_SIZE);
    _groupCommandManager = new GroupCommandManager(this);
}

Renderer::~Renderer() {
    _renderGroups.clear();
    GE_SAFE_RELEASE_NULL(_groupCommandManager);
    if (_glViewAssigned) releaseBuffers();
}

void Renderer::initGLView() {
    if (_glViewAssigned) releaseBuffers();
    setupQuadIndices();
    setupBuffer();
    // The index buffer now holds the whole index array.
    _uploadedIndices = INDEX_VBO_SIZE;
    _indicesChanged = false;
    _glViewAssigned = true;
}

void Renderer::setupQuadIndices() {
    fillQuadIndices(_quadIndices.get(), MAX_QUADS);
}

void Renderer::setupBuffer() {
    _usesVAO = usesVertexArrayObjects();
    if (_usesVAO) {
        setupVBOAndVAO();
    } else {
        setupVBO();
    }
}

void Renderer::setupVBOAndVAO() {
    struct Set {
        GLuint* vao;
        GLuint* vbo;
        const GLushort* indices;
    };
    const Set sets[] = {{&_buffersVAO, _buffersVBO, _indices.get()},
                        {&_quadVAO, _quadbuffersVBO, _quadIndices.get()}};
    for (const Set& set : sets) {
        glext::functions().genVertexArrays(1, set.vao);
        bindGLVAO(*set.vao);
        glGenBuffers(2, set.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, set.vbo[0]);
        // Storage only: every batch uploads its own vertices before it draws.
        glBufferData(GL_ARRAY_BUFFER, sizeof(V3F_C4B_T2F) * VBO_SIZE, nullptr, GL_DYNAMIC_DRAW);
        for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
        setBatchAttribPointers();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, set.vbo[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(GLushort) * INDEX_VBO_SIZE, set.indices, GL_STATIC_DRAW);
        bindGLVAO(0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void Renderer::setupVBO() {
    glGenBuffers(2, _buffersVBO);
    glGenBuffers(2, _quadbuffersVBO);
    bindGLVAO(0);
    // Storage only: every batch uploads its own vertices before it draws.
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(V3F_C4B_T2F) * VBO_SIZE, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, _quadbuffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(V3F_C4B_T2F) * VBO_SIZE, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(GLushort) * INDEX_VBO_SIZE, _indices.get(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadbuffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(GLushort) * INDEX_VBO_SIZE, _quadIndices.get(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void Renderer::releaseBuffers() {
    glDeleteBuffers(2, _buffersVBO);
    glDeleteBuffers(2, _quadbuffersVBO);
    _buffersVBO[0] = _buffersVBO[1] = _quadbuffersVBO[0] = _quadbuffersVBO[1] = 0;
    if (_usesVAO) {
        glext::functions().deleteVertexArrays(1, &_buffersVAO);
        glext::functions().deleteVertexArrays(1, &_quadVAO);
        bindGLVAO(0);
    }
    _buffersVAO = _quadVAO = 0;
}

// --- Queueing.

void Renderer::addCommand(RenderCommand* command, int renderQueueID) {
    GE_ASSERT(command, "Renderer::addCommand of null");
    GE_ASSERT(renderQueueID >= 0 && renderQueueID < static_cast<int>(_renderGroups.size()),
              "render queue id out of range");
    if (!command || renderQueueID < 0 || renderQueueID >= static_cast<int>(_renderGroups.size())) return;
    _renderGroups[static_cast<size_t>(renderQueueID)].push_back(command);
}

void Renderer::pushGroup(int renderQueueID) {
    _commandGroupStack.push_back(renderQueueID);
}

void Renderer::popGroup() {
    // The main queue stays at the bottom: unbalanced pops must not empty the stack.
    GE_ASSERT(_commandGroupStack.size() > 1, "Renderer::popGroup without a matching pushGroup");
    if (_commandGroupStack.size() > 1) _commandGroupStack.pop_back();
}

int Renderer::createRenderQueue() {
    _renderGroups.emplace_back();
    return static_cast<int>(_renderGroups.size()) - 1;
}

// --- Rendering.

void Renderer::render() {
    // Any command may draw, into any frame buffer.
    for (const RenderQueue& queue : _renderGroups) {
        if (queue.size() > 0) {
            _depthKnown = false;
            break;
        }
    }
    if (_glViewAssigned) {
        for (RenderQueue& queue : _renderGroups) queue.sort();
        visitRenderQueue(_renderGroups[0]);
    }
    clean();
}

void Renderer::clean() {
    for (RenderQueue& queue : _renderGroups) queue.clear();
    _queuedTriangleRuns.clear();
    _queuedQuads.clear();
    _filledVertex = 0;
    _filledIndex = 0;
    _numberQuads = 0;
    _lastMaterialID = 0;
    _lastBatchedMeshCommand = nullptr;
}

void Renderer::visitRenderQueue(RenderQueue& queue) {
    queue.saveRenderState();
    static const RenderQueue::QUEUE_GROUP kOrder[] = {RenderQueue::GLOBALZ_NEG, RenderQueue::OPAQUE_3D,
                                                      RenderQueue::TRANSPARENT_3D, RenderQueue::GLOBALZ_ZERO,
                                                      RenderQueue::GLOBALZ_POS};
    for (RenderQueue::QUEUE_GROUP group : kOrder) {
        if (queue.getSubQueueSize(group) == 0) continue;
        processGroupState(group);
        // By index: a command may queue more commands while it runs.
        auto& list = queue.getSubQueue(group);
        for (size_t i = 0; i < list.size(); ++i) {
            if (i + kPrefetchAhead < list.size())
                prefetchLines(list[i + kPrefetchAhead], kPrefetchCommandLines);
            processRenderCommand(list[i]);
        }
        flush();
    }
    queue.restoreRenderState();
}

void Renderer::processGroupState(RenderQueue::QUEUE_GROUP group) {
    bool depthTest, depthWrite, blend, cull;
    if (group == RenderQueue::OPAQUE_3D) {
        depthTest = true, depthWrite = true, blend = false, cull = true;
    } else if (group == RenderQueue::TRANSPARENT_3D) {
        depthTest = true, depthWrite = false, blend = true, cull = true;
    } else {
        depthTest = _isDepthTestFor2D, depthWrite = _isDepthTestFor2D, blend = true, cull = false;
    }
    GLStateTracker& gl = glStateTracker();
    gl.setDepthTest(depthTest);
    gl.setDepthWrite(depthWrite);
    gl.setBlend(blend);
    gl.setCullFace(cull);
}

void Renderer::processRenderCommand(RenderCommand* command) {
    switch (command->getType()) {
        case RenderCommand::Type::QUAD_COMMAND:
            processQuadCommand(static_cast<QuadCommand*>(command));
            break;
        case RenderCommand::Type::TRIANGLES_COMMAND:
            processTrianglesCommand(static_cast<TrianglesCommand*>(command));
            break;
        case RenderCommand::Type::CUSTOM_COMMAND:
            flush();
            static_cast<CustomCommand*>(command)->execute(*this);
            break;
        case RenderCommand::Type::BATCH_COMMAND:
            flush();
            static_cast<BatchCommand*>(command)->execute(*this);
            break;
        case RenderCommand::Type::GROUP_COMMAND:
            processGroupCommand(command);
            break;
        case RenderCommand::Type::MESH_COMMAND:
            processMeshCommand(static_cast<MeshCommand*>(command));
            break;
        case RenderCommand::Type::PRIMITIVE_COMMAND:
            flush();
            static_cast<PrimitiveCommand*>(command)->execute(*this);
            break;
        default:
            break;
    }
}

void Renderer::processQuadCommand(QuadCommand* command) {
    endMeshBatch();
    if (_filledIndex > 0) {
        drawBatchedTriangles();
        _lastMaterialID = 0;
    }
    const ssize_t total = command->getQuads() ? command->getQuadCount() : 0;
    if (total <= 0) return;
    if (command->isSkipBatching()) {
        drawBatchedQuads();
    } else if (_numberQuads + total > MAX_QUADS) {
        drawBatchedQuads();
        submitToGL();
    }
    // A command larger than the buffer is drawn in buffer-sized pieces.
    for (ssize_t first = 0; first < total;) {
        const ssize_t room = MAX_QUADS - _numberQuads;
        if (room == 0) {
            drawBatchedQuads();
            submitToGL();
            continue;
        }
        const ssize_t count = std::min(room, total - first);
        _queuedQuads.push_back({command, first, count});
        fillQuads(command, first, count);
        first += count;
    }
    if (command->isSkipBatching()) drawBatchedQuads();
}

void Renderer::processTrianglesCommand(TrianglesCommand* command) {
    endMeshBatch();
    if (_numberQuads > 0) {
        drawBatchedQuads();
        _lastMaterialID = 0;
    }
    const int64_t vertexCount = command->getVertexCount();
    const int64_t indexCount = command->getIndexCount();
    if (vertexCount <= 0 || indexCount <= 0 || !command->getVertices() || !command->getIndices()) return;
    if (vertexCount > VBO_SIZE || indexCount > INDEX_VBO_SIZE) {
        if (!_warnedOversized)
            logMessage(
                "RENDERER: skipped a triangles command of %lld vertices and %lld indices (limits %d, %d)",
                static_cast<long long>(vertexCount), static_cast<long long>(indexCount), VBO_SIZE,
                INDEX_VBO_SIZE);
        _warnedOversized = true;
        return;
    }
    if (command->isSkipBatching()) {
        drawBatchedTriangles();
    } else if (_filledVertex + vertexCount > VBO_SIZE || _filledIndex + indexCount > INDEX_VBO_SIZE) {
        drawBatchedTriangles();
        submitToGL();
    }
    queueTriangleRun(command);
    fillVerticesAndIndices(command);
    if (command->isSkipBatching()) drawBatchedTriangles();
}

void Renderer::processMeshCommand(MeshCommand* command) {
    flush2D();
    if (!command->isSkipBatching() && _lastBatchedMeshCommand &&
        _lastBatchedMeshCommand->getMaterialID() == command->getMaterialID()) {
        command->batchDraw(*this);
        return;
    }
    endMeshBatch();
    if (command->isSkipBatching()) {
        command->execute(*this);
        return;
    }
    command->preBatchDraw();
    command->batchDraw(*this);
    _lastBatchedMeshCommand = command;
}

void Renderer::processGroupCommand(RenderCommand* command) {
    flush();
    const int id = static_cast<GroupCommand*>(command)->getRenderQueueID();
    // Queue 0 is the one being drawn; a group naming it would recurse forever.
    if (id <= 0 || id >= static_cast<int>(_renderGroups.size())) return;
    visitRenderQueue(_renderGroups[static_cast<size_t>(id)]);
}

void Renderer::endMeshBatch() {
    if (!_lastBatchedMeshCommand) return;
    _lastBatchedMeshCommand->postBatchDraw();
    _lastBatchedMeshCommand = nullptr;
}

void Renderer::flush2D() {
    if (_numberQuads > 0) {
        drawBatchedQuads();
        _lastMaterialID = 0;
    }
    if (_filledIndex > 0) {
        drawBatchedTriangles();
        _lastMaterialID = 0;
    }
}

void Renderer::flush() {
    flush2D();
    endMeshBatch();
}

// --- Filling the batch arrays.

void Renderer::fillQuads(const QuadCommand* command, ssize_t first, ssize_t count) {
    const float* m = command->getModelView().m;
    const auto* in = reinterpret_cast<const V3F_C4B_T2F*>(command->getQuads() + first);
    V3F_C4B_T2F* out = &_quadVerts[static_cast<size_t>(_numberQuads) * 4];
    copyAllTransformed(in, static_cast<int>(count * 4), m, out);
    _numberQuads += static_cast<int>(count);
}

void Renderer::fillVerticesAndIndices(const TrianglesCommand* command) {
    const auto vertexCount = static_cast<int>(command->getVertexCount());
    const auto indexCount = static_cast<int>(command->getIndexCount());
    V3F_C4B_T2F* vertices = &_verts[static_cast<size_t>(_filledVertex)];
    const unsigned short* indices = command->getIndices();
    // A quad that starts where a run of quads would: its six indices sit in the pattern.
    const bool alignedQuad = isQuad(indices, vertexCount, indexCount) && (_filledVertex & 3) == 0 &&
                             _filledIndex * 2 == _filledVertex * 3;
    if (alignedQuad && _filledIndex + 6 <= _quadPatternIndices) {
        // The sprite case, thousands of times a frame: four vertices and no indices.
        copyAllTransformed(command->getVertices(), 4, command->getModelView().m, vertices);
        _filledVertex += 4;
        _filledIndex += 6;
        return;
    }
    copyAllTransformed(command->getVertices(), vertexCount, command->getModelView().m, vertices);
    GLushort* out = &_indices[static_cast<size_t>(_filledIndex)];
    bool changed = false;
    for (int i = 0; i < indexCount; ++i) {
        // An index past the command's own vertices would read another command's (or
        // unwritten) vertices: it falls back to the command's first vertex.
        const int index = indices[i] < vertexCount ? indices[i] : 0;
        const auto value = static_cast<GLushort>(_filledVertex + index);
        changed |= out[i] != value;
        out[i] = value;
    }
    // Sprites give the same indices frame after frame: only a change needs a new upload.
    _indicesChanged |= changed;
    if (alignedQuad && _filledIndex == _quadPatternIndices)
        _quadPatternIndices += 6;
    else if (changed)
        _quadPatternIndices = std::min(_quadPatternIndices, _filledIndex);
    _filledVertex += vertexCount;
    _filledIndex += indexCount;
}

// --- Drawing batches.

// Fresh storage of the batch's size each time, filled in the same call: the driver need not
// wait for draws still reading the old data. (llvmpipe, too, was measured slower writing
// in place into the full-size storage.)
void Renderer::uploadVertices(GLuint vao, GLuint vbo, const V3F_C4B_T2F* vertices, ssize_t count) {
    const auto bytes = static_cast<GLsizeiptr>(sizeof(V3F_C4B_T2F) * static_cast<size_t>(count));
    if (_usesVAO) {
        bindGLVAO(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, bytes, vertices, GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, bytes, vertices, GL_DYNAMIC_DRAW);
    enableGLVertexAttribs(kBatchAttribMask);
    setBatchAttribPointers();
}

void Renderer::uploadTriangleIndices() {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    if (!_indicesChanged && _filledIndex <= _uploadedIndices) return;
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * _filledIndex),
                 _indices.get(), GL_STATIC_DRAW);
    _uploadedIndices = _filledIndex;
    _indicesChanged = false;
}

void Renderer::drawRun(ssize_t count, ssize_t start) {
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                   reinterpret_cast<GLvoid*>(start * static_cast<ssize_t>(sizeof(GLushort))));
    _drawnBatches++;
    _drawnVertices += count;
}

void Renderer::unbindBatchBuffers() {
    if (_usesVAO) {
        bindGLVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

// Consecutive commands of one batchable material make one run, drawn with one call.
void Renderer::queueTriangleRun(TrianglesCommand* command) {
    const uint32_t id = command->getMaterialID();
    const auto indexCount = static_cast<ssize_t>(command->getIndexCount());
    if (!_queuedTriangleRuns.empty() && id != MATERIAL_ID_DO_NOT_BATCH &&
        _queuedTriangleRuns.back().materialID == id) {
        _queuedTriangleRuns.back().indexCount += indexCount;
        return;
    }
    _queuedTriangleRuns.push_back(TriangleRun{command, id, indexCount});
}

void Renderer::drawBatchedTriangles() {
    if (_filledVertex <= 0 || _filledIndex <= 0 || _queuedTriangleRuns.empty()) return;
    uploadVertices(_buffersVAO, _buffersVBO[0], _verts.get(), _filledVertex);
    uploadTriangleIndices();
    ssize_t count = 0, start = 0;
    for (const TriangleRun& run : _queuedTriangleRuns) {
        if (run.materialID == MATERIAL_ID_DO_NOT_BATCH || run.materialID != _lastMaterialID) {
            if (count > 0) {
                drawRun(count, start);
                start += count;
                count = 0;
            }
            run.first->useMaterial();
            _lastMaterialID = run.materialID;
        }
        count += run.indexCount;
    }
    if (count > 0) drawRun(count, start);
    unbindBatchBuffers();
    _queuedTriangleRuns.clear();
    _filledVertex = 0;
    _filledIndex = 0;
}

void Renderer::drawBatchedQuads() {
    if (_numberQuads <= 0 || _queuedQuads.empty()) return;
    uploadVertices(_quadVAO, _quadbuffersVBO[0], _quadVerts.get(), static_cast<ssize_t>(_numberQuads) * 4);
    if (!_usesVAO) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadbuffersVBO[1]);
    ssize_t count = 0, start = 0;
    for (const QueuedQuads& queued : _queuedQuads) {
        const uint32_t id = queued.command->getMaterialID();
        if (id == MATERIAL_ID_DO_NOT_BATCH || id != _lastMaterialID) {
            if (count > 0) {
                drawRun(count, start);
                start += count;
                count = 0;
            }
            queued.command->useMaterial();
            _lastMaterialID = id;
        }
        count += queued.count * 6;
    }
    if (count > 0) drawRun(count, start);
    unbindBatchBuffers();
    _queuedQuads.clear();
    _numberQuads = 0;
}

// A full buffer ends a batch in the middle of the frame, and the frame's clears come long
// before its first draw: handing that work over at once lets a GL that works beside the CPU
// (llvmpipe's rasterizer threads, any GPU) start on it while the rest of the frame is built,
// instead of after the last draw. Nothing waits here.
void Renderer::submitToGL() {
    glFlush();
}

// --- Clear and depth test.

void Renderer::clear() {
    GLStateTracker& gl = glStateTracker();
    gl.setDepthWrite(true);
    gl.setClearColor(_clearColor);
    gl.clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.setDepthWrite(false);
    _depthKnown = false;
}

// clear() clears the bound frame buffer's colour and depth; clearAllFBOs then clears every
// frame buffer's colour and stencil with its own values (depth writes are off by then). When
// the bound one is the default frame buffer, its colour from clear() is overwritten at once,
// so one clear of it with its own colour and stencil and clear()'s depth leaves the same.
void Renderer::clearFrame() {
    using experimental::FrameBuffer;
    GLStateTracker& gl = glStateTracker();
    FrameBuffer* defaultFBO = FrameBuffer::getDefaultFBO();
    // The binding is read from GL once after a new context, so the first frame clears as
    // every later one (and a camera's depth brush need not draw in it either).
    if (!defaultFBO || gl.framebuffer() != defaultFBO->getFBO()) {
        clear();
        FrameBuffer::clearAllFBOs();
        return;
    }
    const float depth = gl.clearDepth();
    for (FrameBuffer* fbo : FrameBuffer::getAllFrameBuffers()) {
        if (fbo == defaultFBO)
            fbo->clearFBOAndDepth(depth);
        else
            fbo->clearFBO();
    }
    _depthKnown = true;
    _knownDepth = depth;
}

void Renderer::setDepthTest(bool enabled) {
    GLStateTracker& gl = glStateTracker();
    if (enabled) {
        gl.setClearDepth(1.0f);
        gl.setDepthTest(true);
        gl.setDepthFunc(GL_LEQUAL);
    } else {
        gl.setDepthTest(false);
    }
    _isDepthTestFor2D = enabled;
}

}  // namespace ge2d
