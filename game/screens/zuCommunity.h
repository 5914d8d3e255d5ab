#pragma once
// zuCommunity: our stand-in for the social-community service. On this platform the service
// does not exist, so it reports itself unavailable and never loads a notification; what the
// game asks of it (start, notifications on or off, the "gamestart" notification, the window)
// is logged and kept in a journal. Rewards reach the game only through DeliverRewards, which
// tests drive as the service would.
//
// The reward checks (CheckRewards, the paid-id list) are plain functions so the fuzz target
// drives this very code.

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

// One reward as the service hands it: an id of its own, a name and an amount.
struct CommunityReward {
    std::string id;
    std::string name;
    int amount = 0;
};

namespace community {

constexpr int kMaxCoins = 10000;        // per reward
constexpr int kMaxStamina = 10;         // per reward, as tickets
constexpr size_t kMaxIdLength = 64;     // letters, digits, '-', '_', '.'
constexpr size_t kMaxPaidIds = 4096;    // the oldest paid ids are forgotten beyond this
constexpr size_t kMaxPaidPerList = 64;  // more in one list are refused, so none is forgotten at once
constexpr const char* kPaidFile = "community_paid.txt";

bool IsRewardId(const std::string& id);
// The rewards of `list` to pay: "coin" and "stamina" with an amount in 1 .. their bound and
// an id not in `paid` and not seen before in the list, at most kMaxPaidPerList of them. Any
// other name is ignored; every item
// left out gets a line in *refused (without its raw bytes beyond a short printable form).
std::vector<CommunityReward> CheckRewards(const std::vector<CommunityReward>& list,
                                          const std::set<std::string>& paid,
                                          std::vector<std::string>* refused);
// The paid-id file: one id a line, oldest first; lines that are no id are skipped.
std::vector<std::string> ParsePaidIds(const std::string& text);
// `paid` with `more` after it, cut to the newest kMaxPaidIds, one id a line.
std::string FormatPaidIds(std::vector<std::string> paid, const std::vector<CommunityReward>& more);

}  // namespace community

class zuCommunity {
public:
    using RewardsCallback = std::function<void(const std::vector<CommunityReward>&)>;

    static zuCommunity* GetInstance();
    static void DestroyInstance();

    // Starts the service with the game's application key and secret (never logged).
    void Start(const std::string& key, const std::string& secret);
    bool IsStarted() const { return m_started; }
    // There is no community service here.
    bool IsAvailable() const { return false; }
    void OpenCommunityWindow();
    void SetNotificationEnabled(bool on);
    bool IsNotificationEnabled() const { return m_notifications; }
    // Nothing ever loads.
    bool IsNotificationLoaded(const std::string& placement) const;
    void RequestNotification(const std::string& placement);
    // Nothing to show: `done` is not called, as when the service has no notification.
    void ShowNotification(const std::string& placement, const std::function<void()>& done);
    void SetRewardsCallback(const RewardsCallback& callback) { m_rewards = callback; }
    // Hands `rewards` to the rewards callback, as the service would.
    void DeliverRewards(const std::vector<CommunityReward>& rewards);

    // What the game asked of the service, oldest first: "start", "notifications on",
    // "notifications off", "request gamestart", "show gamestart", "window".
    const std::vector<std::string>& GetJournal() const { return m_journal; }

private:
    void Record(const std::string& entry);

    bool m_started = false;
    bool m_notifications = true;
    RewardsCallback m_rewards;
    std::vector<std::string> m_journal;
};
