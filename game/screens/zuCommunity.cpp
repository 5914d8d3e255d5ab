/*
 * Checks offered rewards with stateless functions, keeps the list of paid ids as text, and below
 * that turns each request to the service into a journal entry and a log line. ParsePaidIds yields
 * the ids that can serve as the paid set for CheckRewards, and FormatPaidIds appends what was
 * accepted and trims the list. The single service object is made on first use and lives until
 * DestroyInstance. Rewards take a separate path: DeliverRewards passes them unchecked to the
 * stored callback.
 */
#include "game/screens/zuCommunity.h"

#include <cctype>
#include <new>

#include "core/base/Log.h"

using namespace ge2d;

namespace community {

namespace {

// A short printable form of outside text for a log line.
std::string Printable(const std::string& text) {
    std::string out;
    // The cast is needed because isprint is undefined for a negative char, which bytes above 127
    // can be.
    for (char c : text.substr(0, 32)) out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    return text.size() > 32 ? out + "..." : out;
}

// The bound of a paid name; 0 for a name the game ignores.
int BoundFor(const std::string& name) {
    if (name == "coin") return kMaxCoins;
    if (name == "stamina") return kMaxStamina;
    return 0;
}

}  // namespace

bool IsRewardId(const std::string& id) {
    if (id.empty() || id.size() > kMaxIdLength) return false;
    for (char c : id) {
        // Refusing everything else also keeps line breaks out, so one id can never become two
        // lines of the paid list.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

std::vector<CommunityReward> CheckRewards(const std::vector<CommunityReward>& list,
                                          const std::set<std::string>& paid,
                                          std::vector<std::string>* refused) {
    std::vector<CommunityReward> accepted;
    std::set<std::string> seen;
    for (const CommunityReward& item : list) {
        const std::string what = "\"" + Printable(item.name) + "\" " + std::to_string(item.amount) +
                                 " (id \"" + Printable(item.id) + "\")";
        const int bound = BoundFor(item.name);
        std::string why;
        // The first rule that fails gives the reason. The unknown name must be tested first
        // because its bound of 0 means nothing as a range. Stamina 11 stops at the second test
        // with "amount outside 1 to 10".
        if (bound == 0)
            why = "not a reward of this game";
        else if (item.amount < 1 || item.amount > bound)
            why = "amount outside 1 to " + std::to_string(bound);
        else if (!IsRewardId(item.id))
            why = "no valid id";
        else if (paid.count(item.id) || seen.count(item.id))
            why = "already paid";
        else if (accepted.size() >= kMaxPaidPerList)
            why = "too many rewards in one list";
        if (!why.empty()) {
            // The caller must pass a real vector, as refused is used without a null test.
            refused->push_back(what + ": " + why);
            continue;
        }
        // Only accepted ids are remembered, so an item refused for its amount does not block a
        // later valid item with the same id.
        seen.insert(item.id);
        accepted.push_back(item);
    }
    return accepted;
}

std::vector<std::string> ParsePaidIds(const std::string& text) {
    std::vector<std::string> ids;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Accepts files with Windows line ends: "a\r\nb" gives "a" and "b".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsRewardId(line)) ids.push_back(line);
        // On a last line without a line break this passes the end of the text, which ends the
        // loop.
        start = end + 1;
    }
    return ids;
}

std::string FormatPaidIds(std::vector<std::string> paid, const std::vector<CommunityReward>& more) {
    for (const CommunityReward& item : more) paid.push_back(item.id);
    // Trims from the front, where the oldest ids are: 4100 ids give 4, so the first four are
    // dropped.
    const size_t from = paid.size() > kMaxPaidIds ? paid.size() - kMaxPaidIds : 0;
    std::string text;
    for (size_t i = from; i < paid.size(); ++i) text += paid[i] + "\n";
    return text;
}

}  // namespace community

namespace {
zuCommunity* s_instance = nullptr;
}

zuCommunity* zuCommunity::GetInstance() {
    // Without memory this returns null instead of throwing, and the next call tries again.
    if (!s_instance) s_instance = new (std::nothrow) zuCommunity();
    return s_instance;
}

void zuCommunity::DestroyInstance() {
    delete s_instance;
    // Clearing the pointer lets a later GetInstance build a fresh object, with an empty journal
    // and no callback.
    s_instance = nullptr;
}

void zuCommunity::Record(const std::string& entry) {
    m_journal.push_back(entry);
    logMessage("COMMUNITY: %s", entry.c_str());
}

void zuCommunity::Start(const std::string& key, const std::string& secret) {
    m_started = true;
    Record("start");
    // Only whether they are set: the key and the secret never reach a log.
    if (key.empty() || secret.empty()) logMessage("COMMUNITY: no application key or secret in the settings");
}

void zuCommunity::OpenCommunityWindow() {
    Record("window");
}

void zuCommunity::SetNotificationEnabled(bool on) {
    m_notifications = on;
    Record(on ? "notifications on" : "notifications off");
}

bool zuCommunity::IsNotificationLoaded(const std::string&) const {
    return false;
}

void zuCommunity::RequestNotification(const std::string& placement) {
    Record("request " + placement);
}

void zuCommunity::ShowNotification(const std::string& placement, const std::function<void()>&) {
    Record("show " + placement);
}

void zuCommunity::DeliverRewards(const std::vector<CommunityReward>& rewards) {
    // Calling an empty std::function would throw. Rewards delivered before a callback is set are
    // dropped, not queued.
    if (m_rewards) m_rewards(rewards);
}
