#pragma once
// A command whose following commands go into a render queue of their own; the renderer
// draws that queue where it meets the group command. Queue ids come from the renderer's
// GroupCommandManager and are reused after their command is destroyed.

#include <unordered_map>
#include <vector>

#include "core/base/Ref.h"
#include "renderer/RenderCommand.h"

namespace ge2d {

class Renderer;

class GroupCommandManager : public Ref {
public:
    explicit GroupCommandManager(Renderer* renderer);
    ~GroupCommandManager() override;

    // A released id when there is one (the most recent first), else a new render queue.
    int getGroupID();
    void releaseGroupID(int groupID);

private:
    Renderer* _renderer;
    std::unordered_map<int, bool> _groupMapping;
    std::vector<int> _unusedIDs;
};

class GroupCommand : public RenderCommand {
public:
    GroupCommand();
    ~GroupCommand() override;

    void init(float globalOrder);
    int getRenderQueueID() const { return _renderQueueID; }

protected:
    int _renderQueueID;
};

}  // namespace ge2d
