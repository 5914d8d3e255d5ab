/*
 * Connects the game's screens with adverts, scores, sharing, rating and the community. Adverts
 * take two steps: ShowVideoAd notes the slot in RunOnScreen, and OnAdAwardSuccess or
 * OnAdAwardFailed later acts on that slot and clears it. Sharing may also finish later, since
 * ShareEx hands a rendered picture to a save whose callback calls ShareImageFile. Community
 * rewards arrive through the callback set in Init and are paid only after their ids are on disk.
 * Services are looked up at each call, so a record installed later takes effect at once.
 */
#include "game/screens/zuAgent.h"

#include <set>

#include "core/base/Log.h"
#include "core/base/Scheduler.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/FilesConfig.h"
#include "core/files/FileUtils.h"
#include "director/Application.h"
#include "director/Director.h"
#include "platform/Device.h"
#include "renderer/image/Image.h"
#include "scene/RenderTexture.h"
#include "scene/Scene.h"
#include "game/data/DataUtils.h"
#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"
#include "game/stage/GameStage.h"
#include "game/display/zuDisplay.h"
#include "game/screens/Hud.h"
#include "game/screens/SharePanel.h"
#include "game/screens/ShellServices.h"
#include "game/data/UnreadFiles.h"
#include "game/screens/zuGameCenter.h"
#include "game/screens/zuGame.h"

using namespace ge2d;

namespace {

kolva::GameSettings s_settings;
// True from the moment ShareEx starts saving a picture until the save has reported back or was
// refused.
bool s_shareInProgress = false;
std::vector<ShareRecord> s_shares;
UIAlertViewDelegateImpl s_rateDelegate;

constexpr const char* kGameStartPlacement = "gamestart";
// ShowRatePrompt passes the "no" text before the "ok" text, and the answer is their index counted
// from 0.
constexpr int kRateOkButton = 1;

// The reward of each slot, and the run coins' tenth that slot 5 doubles.
constexpr int kCoinOfferReward = 666;
constexpr int kLevelCoinsReward = 888;
constexpr int kTicketReward = 2;
constexpr int kRewardBuildLevel = 5;

// The most of the paid-id file read: every list the game writes fits (kMaxPaidIds ids of at
// most kMaxIdLength bytes, one a line).
constexpr size_t kMostPaidBytes = community::kMaxPaidIds * (community::kMaxIdLength + 1);
// What the player is told follows when the paid ids cannot be read.
constexpr const char* kRewardsNotPaid = "community rewards will not be paid";

// The paid-id file's bytes (none when there is no file). False when they cannot be read whole
// (no regular file, longer than any list the game writes, its permissions, a failing disk):
// the file is left as it is and the player told once, and nothing is paid, since a list
// started anew would forget which rewards were paid and pay them again.
bool ReadPaidIds(const std::string& path, std::vector<unsigned char>* bytes) {
    const files::FileRead read = files::readFileBounded(path, kMostPaidBytes, bytes);
    if (read.end == files::ReadEnd::Whole || read.end == files::ReadEnd::Missing) return true;
    TellUnreadable(path, "AGENT", files::describeRead(read, kMostPaidBytes), kRewardsNotPaid);
    return false;
}

}  // namespace

void zuAgent::Init() {
    zuGameCenter::GetInstance()->authenticateLocalUser();
    ReportGameStartOnce();
    // The callback is a static function, so it needs no object of this class to stay alive.
    zuCommunity::GetInstance()->SetRewardsCallback(OnCommunityReward);
}

void zuAgent::End() {
    zuGameCenter::End();
    zuCommunity::DestroyInstance();
}

void zuAgent::SetSettings(const kolva::GameSettings& settings) {
    s_settings = settings;
}

const kolva::GameSettings& zuAgent::GetSettings() {
    return s_settings;
}

int zuAgent::GetSystemUptime() {
    // Called without a test for null: Defaults sets the clocks and Install replaces an unset one
    // by its default.
    return ShellServices::Get().uptime();
}

int zuAgent::GetBootTime() {
    return ShellServices::Get().bootTime();
}

int zuAgent::GetWallSeconds() {
    return static_cast<int>(GameData::GetInstance()->Now());
}

void zuAgent::SetCurrentGame(zuGame* game) {
    // A plain pointer that the advert outcomes and ShareEx call through, so it must be set to null
    // before the run is freed.
    RunOnScreen::Get().game = game;
}

zuGame* zuAgent::GetCurrentGame() {
    return RunOnScreen::Get().game;
}

void zuAgent::OnLevelStart(int) {}
void zuAgent::OnLevelFailed(int) {}
void zuAgent::OnLevelFinished(int) {}
void zuAgent::OnMainMenuBack() {}

std::string zuAgent::GetAdSceneId(int slot) {
    return s_settings.idForSlot(slot);
}

bool zuAgent::CanShowVideoAd(int slot) {
    AdService* ads = ShellServices::Get().ads;
    // Without an advert service no slot can show anything, and callers then leave out their
    // offers.
    return ads && ads->CouldShowAd(GetAdSceneId(slot));
}

bool zuAgent::ShowVideoAd(int slot) {
    AdService* ads = ShellServices::Get().ads;
    const std::string id = GetAdSceneId(slot);
    if (ads && ads->CouldShowAd(id)) {
        // Noted before the advert is shown, so that an outcome reported from within ShowAd already
        // finds its slot.
        RunOnScreen::Get().pendingAdSlot = slot;
        ads->ShowAd(id);
        return true;
    }
    // Nothing was started, so the pending slot keeps its value and the caller learns from false
    // that no outcome will follow.
    zuDisplay::GetInstance()->ShowAlert(GameData::GetInstance()->GetText("ad_not_ready"));
    return false;
}

void zuAgent::ShowAdScene(int slot) {
    if (AdService* ads = ShellServices::Get().ads) ads->ShowAdScene(GetAdSceneId(slot));
}

void zuAgent::ReportAdRejected(int slot) {
    if (AdService* ads = ShellServices::Get().ads) ads->ReportAdRejected(GetAdSceneId(slot));
}

void zuAgent::OnAdAwardSuccess() {
    GameData* data = GameData::GetInstance();
    RunOnScreen& run = RunOnScreen::Get();
    zuGame* game = run.game;
    const int slot = run.pendingAdSlot;
    // The reward depends on the noted slot alone. Build levels and the revival need a run on
    // screen and are skipped without one; coins and tickets are paid either way, and only their
    // display needs the run's Hud.
    switch (slot) {
        case adslot::BuildLevel:
            if (game && game->GetStage()) game->GetStage()->SetAllBuildLevels(kRewardBuildLevel);
            break;
        case adslot::Relive:
            if (game) game->Relive();
            break;
        case adslot::CoinOffer:
            data->AddCoins(kCoinOfferReward);
            break;
        case adslot::LevelCoins:
            data->AddCoins(kLevelCoinsReward);
            if (game && game->GetHud()) game->GetHud()->ShowRewardCoins(kLevelCoinsReward);
            break;
        case adslot::DailyCoins: {
            // Cut toward zero from the single-precision tenth, as the result panel shows it.
            const int reward = static_cast<int>(static_cast<float>(data->GetRunState().runCoins) * 0.1f);
            // A run of 259 coins adds 25, and one of fewer than 10 adds nothing.
            data->AddCoins(reward);
            if (game && game->GetHud()) game->GetHud()->ShowRewardCoins(reward);
            break;
        }
        case adslot::Tickets:
            data->AddTickets(kTicketReward);
            break;
        default:
            break;
    }
    // Clearing the slot makes the reward a single one: a second report for the same advert falls
    // into the default case and pays nothing.
    run.pendingAdSlot = adslot::None;
    data->SaveProfile();
}

void zuAgent::OnAdAwardFailed() {
    RunOnScreen& run = RunOnScreen::Get();
    // The run was waiting for the revival, so a failed advert has to end it. For the other slots a
    // failure just means no reward.
    if (run.pendingAdSlot == adslot::Relive && run.game) run.game->FinishRun();
    run.pendingAdSlot = adslot::None;
}

void zuAgent::ReportScore(int score) {
    // An installed report replaces the game centre; the score does not go to both.
    if (const auto& report = ShellServices::Get().reportScore) {
        report(score);
        return;
    }
    zuGameCenter::GetInstance()->reportScore(score, "score");
}

void zuAgent::ShowLeaderboard() {
    zuGameCenter::GetInstance()->showLeaderboard("score", GameData::GetInstance()->GetBestScore());
}

void zuAgent::ShowChallenge(int score) {
    zuGameCenter::GetInstance()->showChallenge("score", score,
                                               GameData::GetInstance()->GetText("challenge_msg"));
}

void zuAgent::ShareEx() {
    const std::string name = GameData::GetInstance()->GetBestShareImageName();
    zuGame* game = RunOnScreen::Get().game;
    RenderTexture* image = game ? game->RenderShareImage() : nullptr;
    if (!image) {
        // With no picture to render, the file saved under this name before is shared. While a save
        // is under way that file may be half written, so the request is dropped.
        if (!s_shareInProgress) ShareImageFile(FileUtils::getInstance()->getWritablePath() + name);
        return;
    }
    s_shareInProgress = true;
    // Keeps the texture alive until the save has reported back. The reference is given back once:
    // by the callback, or below when the save does not start.
    image->retain();
    auto written = [](RenderTexture* from, const std::string& path) {
        // An empty path is a failed write: nothing to share.
        if (path.empty())
            logMessage("AGENT: the share image could not be written: nothing shared");
        else
            ShareImageFile(path);
        // Cleared on failure as well as on success; otherwise later requests without a run would
        // be dropped for good.
        s_shareInProgress = false;
        // The texture is still inside its own save: let it go after this frame.
        Director::getInstance()->getScheduler()->performFunctionInEngineThread([from] { from->release(); });
    };
    if (!image->saveToFile(name, false, written)) {
        s_shareInProgress = false;
        image->release();
    }
}

void zuAgent::ShareImageFile(const std::string& path) {
    Image* image = new (std::nothrow) Image();
    // Loaded only to learn whether the file is a readable picture; the image itself is released at
    // once, and a file that fails is neither journalled nor shown.
    const bool loaded = image && image->initWithImageFile(path);
    GE_SAFE_RELEASE(image);
    if (!loaded) {
        logMessage("AGENT: no share sheet: \"%s\" does not load", path.c_str());
        return;
    }
    const bool tablet = s_settings.idiom == kolva::GameSettings::Idiom::Tablet;
    ShareRecord record{path, tablet ? "popover at (360, 0, 0, 0)" : "modal"};
    logMessage("AGENT: share sheet (%s) for %s", record.presentation.c_str(), path.c_str());
    // The journal gets its entry even when there is no director to show the panel.
    s_shares.push_back(std::move(record));
    // What the sheet shows: the picture and where it was saved.
    if (Director::hasInstance()) SharePanel::Present(Director::getInstance()->getRunningScene(), path);
}

bool zuAgent::IsShareInProgress() {
    return s_shareInProgress;
}

const std::vector<ShareRecord>& zuAgent::GetShareJournal() {
    return s_shares;
}

void zuAgent::ClearShareJournal() {
    s_shares.clear();
}

void zuAgent::ShowRatePrompt() {
    GameData* data = GameData::GetInstance();
    // The answer may come long after this returns, so the callback captures nothing and goes
    // through the file's static delegate.
    data->ShowMessageBox(data->GetText("praise_msg"), data->GetText("praise_title"),
                         data->GetText("praise_no"), data->GetText("praise_ok"),
                         [](int index) { s_rateDelegate.alertView(index); });
}

void UIAlertViewDelegateImpl::alertView(int buttonIndex) {
    // Any other answer opens no page and does not mark the game as rated.
    if (buttonIndex != kRateOkButton) return;
    zuAgent::OpenReviewPage();
    GameData::GetInstance()->SetRated();
}

namespace {

void OpenWebPage(const std::string& url) {
    Application* app = Application::getInstance();
    if (!app) {
        logMessage("AGENT: cannot open %s (no application)", url.c_str());
        return;
    }
    app->openURL(url);
}

}  // namespace

void zuAgent::OpenReviewPage() {
    OpenWebPage(s_settings.reviewUrl);
}

void zuAgent::OpenCommunity() {
    // Only Simplified Chinese leads to the community window; every other language opens the fan
    // page in the browser.
    if (GameLanguageOf(zuDisplay::GetInstance()->GetLanguageCode()) == GameLanguage::Simplified)
        ShowCommunity();
    else
        OpenWebPage(s_settings.fanpageUrl);
}

void zuAgent::ShowCommunity() {
    zuCommunity* community = zuCommunity::GetInstance();
    if (community->IsAvailable())
        community->OpenCommunityWindow();
    else
        zuDisplay::GetInstance()->ShowAlert(GameData::GetInstance()->GetText("community_invalid"));
}

void zuAgent::ReportGameStartOnce() {
    zuCommunity* community = zuCommunity::GetInstance();
    // A notification already loaded is not requested again, so repeated calls are harmless.
    if (!community->IsNotificationLoaded(kGameStartPlacement))
        community->RequestNotification(kGameStartPlacement);
}

// Shows what ReportGameStartOnce requested, so that call belongs earlier.
void zuAgent::ReportGameStart() {
    zuCommunity::GetInstance()->ShowNotification(kGameStartPlacement, nullptr);
}

void zuAgent::SetCommunityNotificationEnabled(bool enabled) {
    zuCommunity::GetInstance()->SetNotificationEnabled(enabled);
}

void zuAgent::OnCommunityReward(const std::vector<CommunityReward>& rewards) {
    GameData* data = GameData::GetInstance();
    const std::string& folder = data->GetSaveFolder();
    // An empty profile path means there is no loaded profile to credit, so this stops before the
    // paid ids are read or written.
    if (data->GetProfilePath().empty()) {
        logMessage("AGENT: community rewards before the profile is loaded: none paid");
        return;
    }
    // Beside the saves, not beside a profile the player's link leads elsewhere.
    const std::string paidPath = folder + community::kPaidFile;
    std::vector<unsigned char> bytes;
    if (!ReadPaidIds(paidPath, &bytes)) {
        logMessage("AGENT: community rewards not paid: the paid ids cannot be read");
        return;
    }
    const std::vector<std::string> paidIds = community::ParsePaidIds(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> refused;
    // The set is for looking up ids already paid; the list itself is kept because the new file is
    // written from it together with the ids now due. Refused rewards come back as text for the
    // log.
    const std::vector<CommunityReward> pay =
        community::CheckRewards(rewards, std::set<std::string>(paidIds.begin(), paidIds.end()), &refused);
    for (const std::string& line : refused) logMessage("AGENT: community reward refused: %s", line.c_str());
    // The ids go to disk before anything is paid: a reward is never paid twice, even after a
    // crash between the two writes.
    if (!pay.empty() &&
        !files::writeFileAtomically(paidPath, community::FormatPaidIds(paidIds, pay), "AGENT", 0600)) {
        // Neither the coins nor the ids have changed at this point, so the same rewards can still
        // be paid if they are delivered again.
        logMessage("AGENT: community rewards not paid: their ids cannot be remembered");
        return;
    }
    for (const CommunityReward& item : pay) {
        // Every name other than "coin" is paid as tickets, so this loop relies on CheckRewards to
        // let through only names that may be paid.
        if (item.name == "coin")
            data->AddCoins(item.amount);
        else
            data->AddTickets(item.amount);
    }
    // One save for the whole batch. After a crash before it, the ids already count as paid, so the
    // reward is lost rather than doubled.
    data->SaveProfile();
}
