#include "renderer/GroupCommand.h"

#include "director/Director.h"
#include "renderer/Renderer.h"

namespace ge2d {

namespace {

GroupCommandManager* directorGroupManager() {
    return Director::getInstance()->getRenderer()->getGroupCommandManager();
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
    _renderQueueID = directorGroupManager()->getGroupID();
}

GroupCommand::~GroupCommand() {
    directorGroupManager()->releaseGroupID(_renderQueueID);
}

void GroupCommand::init(float globalOrder) {
    _globalOrder = globalOrder;
    GroupCommandManager* manager = directorGroupManager();
    manager->releaseGroupID(_renderQueueID);
    _renderQueueID = manager->getGroupID();
}

}  // namespace ge2d
