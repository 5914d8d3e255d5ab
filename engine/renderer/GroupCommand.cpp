/*
 * Hands out render queue ids to group commands and takes them back for reuse. A command takes an
 * id from the manager of the director's renderer when constructed, swaps it in init and returns it
 * when destroyed, so that renderer should outlive its commands' use of their queues.
 */
#include "renderer/GroupCommand.h"

#include "core/base/Macros.h"
#include "renderer/RenderServices.h"
#include "renderer/Renderer.h"

namespace ge2d {

namespace {

// Queue ids belong to the renderer that will draw the group: the director's.
GroupCommandManager* directorGroupManager() {
    Renderer* renderer = renderServices().renderer;
    GE_ASSERT(renderer != nullptr, "a group command needs the director's renderer");
    return renderer ? renderer->getGroupCommandManager() : nullptr;
}

}  // namespace

GroupCommandManager::GroupCommandManager(Renderer* renderer) : _renderer(renderer) {
    _groupMapping.max_load_factor(1.0f);
}

GroupCommandManager::~GroupCommandManager() = default;

int GroupCommandManager::getGroupID() {
    int id;
    if (_unusedIDs.empty()) {
        id = _renderer->createRenderQueue();
    } else {
        // Taken from the back, where releaseGroupID pushes, so the latest released id comes out
        // first.
        id = _unusedIDs.back();
        _unusedIDs.pop_back();
    }
    _groupMapping[id] = true;
    return id;
}

void GroupCommandManager::releaseGroupID(int groupID) {
    _groupMapping[groupID] = false;
    _unusedIDs.push_back(groupID);
}

GroupCommand::GroupCommand() {
    _type = Type::GROUP_COMMAND;
    GroupCommandManager* manager = directorGroupManager();
    // Without a renderer the command falls back to queue id 0.
    _renderQueueID = manager ? manager->getGroupID() : 0;
}

GroupCommand::~GroupCommand() {
    if (GroupCommandManager* manager = directorGroupManager()) manager->releaseGroupID(_renderQueueID);
}

void GroupCommand::init(float globalOrder) {
    _globalOrder = globalOrder;
    GroupCommandManager* manager = directorGroupManager();
    if (!manager) return;
    // Releasing first means the same id comes straight back: 5 is pushed, then popped again, and
    // no new queue is created.
    manager->releaseGroupID(_renderQueueID);
    _renderQueueID = manager->getGroupID();
}

}  // namespace ge2d
