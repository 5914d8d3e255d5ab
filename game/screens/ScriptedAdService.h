#pragma once
// An advert service that plays a script: whether an advert is ready, and whether a shown
// advert rewards, fails or never answers. Its outcome arrives on the next engine frame, as
// a network's would, never inside the tap that asked for it. It records every call
// ("can <slot>", "show <slot>", "scene <slot>", "rejected <slot>") by slot number. Tests
// use it, and headless runs choose it with a launch option.

#include <string>
#include <vector>

#include "game/screens/zuAgent.h"

class ScriptedAdService : public AdService {
public:
    enum class Outcome { Reward, Fail, Silent };

    bool CouldShowAd(const std::string& placement) override;
    void ShowAd(const std::string& placement) override;
    void ShowAdScene(const std::string& placement) override;
    void ReportAdRejected(const std::string& placement) override;

    // Calls of one kind ("show", "scene", "rejected", "can") for one slot.
    int Count(const std::string& kind, int slot) const;
    // Reads "ready", "none" (no advert ever ready) or "fail" (ready, but the advert fails).
    bool Configure(const std::string& mode);

    bool ready = true;
    Outcome outcome = Outcome::Reward;
    std::vector<std::string> calls;

private:
    void Record(const std::string& kind, const std::string& placement);
};
