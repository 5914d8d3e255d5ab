#include "game/screens/zuAgent.h"

#include "core/base/Log.h"
#include "game/play/DataUtils.h"
#include "game/play/GameData.h"
#include "game/play/GameStage.h"
#include "game/play/zuDisplay.h"
#include "game/screens/Hud.h"
#include "game/screens/ShellClock.h"
#include "game/screens/zuGameCenter.h"
#include "game/screens/zuGame.h"

using namespace ge2d;

namespace {

zuGame* s_game = nullptr;
AdService* s_ads = nullptr;
AgentGlue s_glue;
AgentClocks s_clocks;

// The reward of each slot, and the run coins' tenth that slot 5 doubles.
constexpr int kBuildLevelSlot = 1;
constexpr int kReliveSlot = 2;
constexpr int kCoinOfferSlot = 3;
constexpr int kLevelCoinsSlot = 4;
constexpr int kDailyCoinsSlot = 5;
constexpr int kTicketSlot = 6;
constexpr int kCoinOfferReward = 666;
constexpr int kLevelCoinsReward = 888;
constexpr int kTicketReward = 2;
constexpr int kRewardBuildLevel = 5;

}  // namespace

void zuAgent::Init() {
    zuGameCenter::GetInstance()->authenticateLocalUser();
}

void zuAgent::End() {
    zuGameCenter::End();
}

void zuAgent::SetClocks(const AgentClocks& clocks) {
    s_clocks = clocks;
}

int zuAgent::GetSystemUptime() {
    return s_clocks.uptime ? s_clocks.uptime() : ReadSystemUptime();
}

int zuAgent::GetBootTime() {
    if (s_clocks.bootTime) return s_clocks.bootTime();
    const int32_t seconds = ReadBootTime(BootClockSources::System());
    return seconds == 0 ? -1 : seconds;
}

int zuAgent::GetWallSeconds() {
    return s_clocks.wall ? s_clocks.wall() : getCurrentSeconds();
}

void zuAgent::SetCurrentGame(zuGame* game) {
    s_game = game;
}

zuGame* zuAgent::GetCurrentGame() {
    return s_game;
}

void zuAgent::SetAdService(AdService* service) {
    s_ads = service;
}

AdService* zuAgent::GetAdService() {
    return s_ads;
}

void zuAgent::SetGlue(const AgentGlue& glue) {
    s_glue = glue;
}

void zuAgent::OnLevelStart(int) {}
void zuAgent::OnLevelFailed(int) {}
void zuAgent::OnLevelFinished(int) {}
void zuAgent::OnMainMenuBack() {}

std::string zuAgent::GetAdSceneId(int slot) {
    // The placements of the game's advert configuration, one per slot.
    static const char* const kPlacements[] = {"Pq4RtmUe7WbNcXs2Lk9", "Zd6HwEy1ToGfKa8VnRc",
                                              "Bk3NpQv5MsJd7XeLh2F", "Yf9CuTx4GrWm1DoHs6K",
                                              "Ej2KsNa8VcPb5ZtQw3M", "Gt7LmXh3RdYe9SuBn1P"};
    if (slot < 1 || slot > 6) return "";
    return kPlacements[slot - 1];
}

bool zuAgent::CanShowVideoAd(int slot) {
    return s_ads && s_ads->CouldShowAd(GetAdSceneId(slot));
}

bool zuAgent::ShowVideoAd(int slot) {
    const std::string id = GetAdSceneId(slot);
    if (s_ads && s_ads->CouldShowAd(id)) {
        GameData::GetInstance()->SetPendingAdSlot(slot);
        s_ads->ShowAd(id);
        return true;
    }
    zuDisplay::GetInstance()->ShowAlert(GameData::GetInstance()->GetText("ad_not_ready"));
    return false;
}

void zuAgent::ShowAdScene(int slot) {
    if (s_ads) s_ads->ShowAdScene(GetAdSceneId(slot));
}

void zuAgent::ReportAdRejected(int slot) {
    if (s_ads) s_ads->ReportAdRejected(GetAdSceneId(slot));
}

void zuAgent::OnAdAwardSuccess() {
    GameData* data = GameData::GetInstance();
    const int slot = data->GetPendingAdSlot();
    switch (slot) {
        case kBuildLevelSlot:
            if (s_game && s_game->GetStage()) s_game->GetStage()->SetAllBuildLevels(kRewardBuildLevel);
            break;
        case kReliveSlot:
            if (s_game) s_game->Relive();
            break;
        case kCoinOfferSlot:
            data->AddCoins(kCoinOfferReward);
            break;
        case kLevelCoinsSlot:
            data->AddCoins(kLevelCoinsReward);
            if (s_game && s_game->GetHud()) s_game->GetHud()->ShowRewardCoins(kLevelCoinsReward);
            break;
        case kDailyCoinsSlot: {
            // Cut toward zero from the single-precision tenth, as the result panel shows it.
            const int reward = static_cast<int>(static_cast<float>(data->GetRunState().runCoins) * 0.1f);
            data->AddCoins(reward);
            if (s_game && s_game->GetHud()) s_game->GetHud()->ShowRewardCoins(reward);
            break;
        }
        case kTicketSlot:
            data->AddTickets(kTicketReward);
            break;
        default:
            break;
    }
    data->SetPendingAdSlot(0);
    data->SaveProfile();
}

void zuAgent::OnAdAwardFailed() {
    GameData* data = GameData::GetInstance();
    if (data->GetPendingAdSlot() == kReliveSlot && s_game) s_game->FinishRun();
    data->SetPendingAdSlot(0);
}

void zuAgent::ReportScore(int score) {
    if (s_glue.reportScore) {
        s_glue.reportScore(score);
        return;
    }
    zuGameCenter::GetInstance()->reportScore(score, "score");
}

void zuAgent::ShowLeaderboard() {
    if (s_glue.showLeaderboard) {
        s_glue.showLeaderboard();
        return;
    }
    zuGameCenter::GetInstance()->showLeaderboard("score");
}

void zuAgent::ShowChallenge(int score) {
    if (s_glue.showChallenge) {
        s_glue.showChallenge(score);
        return;
    }
    zuGameCenter::GetInstance()->showChallenge("score", score,
                                               GameData::GetInstance()->GetText("challenge_msg"));
}

void zuAgent::ShareEx() {
    if (s_glue.share) {
        s_glue.share();
        return;
    }
    logMessage("AGENT: share asked for");
}

void zuAgent::ShowRatePrompt() {
    if (s_glue.showRatePrompt) {
        s_glue.showRatePrompt();
        return;
    }
    logMessage("AGENT: rating prompt asked for");
}
