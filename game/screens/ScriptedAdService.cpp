/*
 * Stands in for an advert network by logging each request as text and answering from two settings,
 * `ready` and `outcome`. Placements arrive as strings and are turned back into slot numbers before
 * they are recorded, which lets Count() match on kind and slot.
 */
#include "game/screens/ScriptedAdService.h"

#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "director/Director.h"

namespace {

// Searches slots 1 to 6 for the one whose id equals the placement; 0 means none matched.
int SlotOf(const std::string& placement) {
    for (int slot = 1; slot <= 6; ++slot) {
        if (zuAgent::GetAdSceneId(slot) == placement) return slot;
    }
    return 0;
}

}  // namespace

void ScriptedAdService::Record(const std::string& kind, const std::string& placement) {
    calls.push_back(kind + " " + std::to_string(SlotOf(placement)));
}

bool ScriptedAdService::CouldShowAd(const std::string& placement) {
    Record("can", placement);
    return ready;
}

void ScriptedAdService::ShowAd(const std::string& placement) {
    Record("show", placement);
    ge2d::logMessage("ADS: scripted advert for slot %d", SlotOf(placement));
    if (outcome == Outcome::Silent) return;
    // Copied now, so changing `outcome` before the callback runs does not alter this advert's
    // result, and the callback needs no pointer to the service.
    const bool reward = outcome == Outcome::Reward;
    ge2d::Director::getInstance()->getScheduler()->performFunctionInEngineThread([reward] {
        if (reward)
            zuAgent::OnAdAwardSuccess();
        else
            zuAgent::OnAdAwardFailed();
    });
}

void ScriptedAdService::ShowAdScene(const std::string& placement) {
    Record("scene", placement);
}

void ScriptedAdService::ReportAdRejected(const std::string& placement) {
    Record("rejected", placement);
}

// Compares whole entries: kind "show" and slot 3 count only "show 3".
int ScriptedAdService::Count(const std::string& kind, int slot) const {
    const std::string wanted = kind + " " + std::to_string(slot);
    int n = 0;
    for (const std::string& c : calls) n += c == wanted;
    return n;
}

// An unknown mode returns false and changes nothing; "none" leaves `outcome` as it was. Silent has
// no mode and is set directly on the field.
bool ScriptedAdService::Configure(const std::string& mode) {
    if (mode == "ready") {
        ready = true, outcome = Outcome::Reward;
    } else if (mode == "none") {
        ready = false;
    } else if (mode == "fail") {
        ready = true, outcome = Outcome::Fail;
    } else {
        return false;
    }
    return true;
}
