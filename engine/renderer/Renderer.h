#pragma once
// Renderer: turns the render commands queued during a visit into GL draw calls. Commands
// are sorted into five lists per render queue (negative, opaque 3D, transparent 3D, zero,
// positive global order); textured quads and indexed triangles are copied, already in
// world space, into two large vertex arrays, and consecutive commands with one non-zero
// material id are drawn with a single glDrawElements. The renderer counts its draw calls
// and vertices per frame.
//
// Index: RenderQueue; Renderer (lifetime, queueing, rendering, statistics); batching
// internals; GL buffers.

#include <GLES2/gl2.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Color.h"
#include "renderer/RenderCommand.h"
#include "renderer/RenderTypes.h"

namespace ge2d {

class GroupCommandManager;
class MeshCommand;
class QuadCommand;
class TrianglesCommand;

class RenderQueue {
public:
    enum QUEUE_GROUP {
        GLOBALZ_NEG = 0,
        OPAQUE_3D = 1,
        TRANSPARENT_3D = 2,
        GLOBALZ_ZERO = 3,
        GLOBALZ_POS = 4,
        QUEUE_COUNT = 5,
    };

    void push_back(RenderCommand* command) {
        const float z = command->getGlobalOrder();
        if (z < 0) {
            _commands[GLOBALZ_NEG].push_back(command);
        } else if (z > 0) {
            _commands[GLOBALZ_POS].push_back(command);
        } else if (!command->is3D()) {
            _commands[GLOBALZ_ZERO].push_back(command);
        } else if (command->isTransparent()) {
            _commands[TRANSPARENT_3D].push_back(command);
        } else {
            _commands[OPAQUE_3D].push_back(command);
        }
    }
    ssize_t size() const;
    // Transparent 3D by depth (far first); negative and positive lists by global order.
    void sort();
    void clear();
    std::vector<RenderCommand*>& getSubQueue(QUEUE_GROUP group) { return _commands[group]; }
    ssize_t getSubQueueSize(QUEUE_GROUP group) const { return static_cast<ssize_t>(_commands[group].size()); }

    void saveRenderState();
    void restoreRenderState();

private:
    std::vector<RenderCommand*> _commands[QUEUE_COUNT];
    bool _isCullEnabled = false;
    bool _isDepthEnabled = false;
    bool _isDepthWrite = false;
};

class Renderer {
public:
    // Capacities of the batch buffers. Indices are 16-bit, so a batch never addresses more
    // than VBO_SIZE vertices.
    static constexpr int VBO_SIZE = kMaxIndexedVertices;
    static constexpr int INDEX_VBO_SIZE = VBO_SIZE * 6 / 4;
    static constexpr int MAX_QUADS = kMaxIndexedQuads;
    static constexpr int BATCH_TRIAGCOMMAND_RESERVED_SIZE = 64;
    static constexpr uint32_t MATERIAL_ID_DO_NOT_BATCH = 0;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Sets up the GL buffers for the current context; before this, render draws nothing.
    // Calling it again rebuilds them (for a new context or a change of VAO support).
    void initGLView();
    bool isGLViewAssigned() const { return _glViewAssigned; }

    // Into the queue of the innermost group; every node's draw comes through here.
    void addCommand(RenderCommand* command) {
        const int id = _commandGroupStack.back();
        if (command && id >= 0 && id < static_cast<int>(_renderGroups.size())) {
            _renderGroups[static_cast<size_t>(id)].push_back(command);
            return;
        }
        addCommand(command, id);  // refuses, and says so
    }
    void addCommand(RenderCommand* command, int renderQueueID);
    void pushGroup(int renderQueueID);
    void popGroup();
    int createRenderQueue();
    size_t getRenderQueueCount() const { return _renderGroups.size(); }
    GroupCommandManager* getGroupCommandManager() const { return _groupCommandManager; }

    // Sorts and draws everything queued, then forgets it.
    void render();
    // Clears colour and depth with the clear colour.
    void clear();
    // The frame's clears: what clear() followed by FrameBuffer::clearAllFBOs leaves in every
    // buffer, with fewer GL clears when the default frame buffer is bound (it is cleared
    // once, colour, depth and stencil together, instead of twice).
    void clearFrame();
    // Whether the default frame buffer's depth buffer holds `windowDepth` (0 or 1) wherever
    // the last frame clear reached: it was cleared to it and nothing has been drawn since.
    bool depthBufferHolds(float windowDepth) const {
        return _depthKnown && _knownDepth == windowDepth && (windowDepth == 0.0f || windowDepth == 1.0f);
    }
    // Something wrote depth outside the render queues (a camera's depth brush).
    void forgetDepthContents() { _depthKnown = false; }
    // Hands the GL commands issued so far to the driver without waiting for them (glFlush).
    // The Director calls it once the frame's clears are issued.
    void submitToGL();
    void setClearColor(const Color4F& color) { _clearColor = color; }
    const Color4F& getClearColor() const { return _clearColor; }
    void setDepthTest(bool enabled);
    bool getDepthTest() const { return _isDepthTestFor2D; }

    // Draw calls and vertices since the counters were last cleared.
    ssize_t getDrawnBatches() const { return _drawnBatches; }
    ssize_t getDrawnVertices() const { return _drawnVertices; }
    // Commands waiting for the next render (queued outside a frame's visit, such as a render
    // texture drawn and saved by the game).
    bool hasQueuedCommands() const {
        for (const RenderQueue& queue : _renderGroups)
            if (queue.size() > 0) return true;
        return false;
    }
    void addDrawnBatches(ssize_t number) { _drawnBatches += number; }
    void addDrawnVertices(ssize_t number) { _drawnVertices += number; }
    void clearDrawStats() { _drawnBatches = _drawnVertices = 0; }

protected:
    struct TriangleRun {
        TrianglesCommand* first;  // its material is the run's
        uint32_t materialID;
        ssize_t indexCount;
    };

    struct QueuedQuads {
        QuadCommand* command;
        ssize_t first;  // first quad of the command held in the buffer
        ssize_t count;
    };

    void setupBuffer();
    void setupVBOAndVAO();
    void setupVBO();
    void releaseBuffers();
    void setupQuadIndices();

    void visitRenderQueue(RenderQueue& queue);
    void processGroupState(RenderQueue::QUEUE_GROUP group);
    void processRenderCommand(RenderCommand* command);
    void processQuadCommand(QuadCommand* command);
    void processTrianglesCommand(TrianglesCommand* command);
    void processMeshCommand(MeshCommand* command);
    void processGroupCommand(RenderCommand* command);
    void endMeshBatch();
    void clean();

    void fillQuads(const QuadCommand* command, ssize_t first, ssize_t count);
    void fillVerticesAndIndices(const TrianglesCommand* command);
    void drawBatchedQuads();
    void queueTriangleRun(TrianglesCommand* command);
    void drawBatchedTriangles();
    void uploadVertices(GLuint vao, GLuint vbo, const V3F_C4B_T2F* vertices, ssize_t count);
    void uploadTriangleIndices();
    void drawRun(ssize_t count, ssize_t start);
    void unbindBatchBuffers();
    void flush();
    void flush2D();

    Color4F _clearColor = Color4F(0.0f, 0.0f, 0.0f, 1.0f);
    std::vector<int> _commandGroupStack;
    std::vector<RenderQueue> _renderGroups;

    uint32_t _lastMaterialID = 0;
    MeshCommand* _lastBatchedMeshCommand = nullptr;
    std::vector<TriangleRun> _queuedTriangleRuns;
    std::vector<QueuedQuads> _queuedQuads;

    std::unique_ptr<V3F_C4B_T2F[]> _verts;
    std::unique_ptr<GLushort[]> _indices;
    GLuint _buffersVAO = 0;
    GLuint _buffersVBO[2] = {0, 0};
    int _filledVertex = 0;
    int _filledIndex = 0;
    // The triangle index buffer holds _indices[0, _uploadedIndices) unless _indicesChanged.
    int _uploadedIndices = 0;
    bool _indicesChanged = true;
    // _indices[0, _quadPatternIndices) holds the quad pattern (see fillQuadIndices).
    int _quadPatternIndices = INDEX_VBO_SIZE;

    std::unique_ptr<V3F_C4B_T2F[]> _quadVerts;
    std::unique_ptr<GLushort[]> _quadIndices;
    GLuint _quadVAO = 0;
    GLuint _quadbuffersVBO[2] = {0, 0};
    int _numberQuads = 0;

    bool _glViewAssigned = false;
    bool _usesVAO = false;
    bool _warnedOversized = false;
    ssize_t _drawnBatches = 0;
    ssize_t _drawnVertices = 0;
    bool _isDepthTestFor2D = false;
    // Set by clearFrame, dropped by anything that may draw (see depthBufferHolds).
    bool _depthKnown = false;
    float _knownDepth = 1.0f;
    GroupCommandManager* _groupCommandManager = nullptr;
};

}  // namespace ge2d
