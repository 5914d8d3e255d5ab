#include "game/screens/zuGameCenter.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/base/Log.h"
#include "core/base/NotificationCenter.h"
#include "core/files/FileUtils.h"
#include "game/play/DataUtils.h"

using namespace ge2d;

namespace {

zuGameCenter* s_instance = nullptr;
std::string s_journalPath;
std::function<void(const GameCenterView&)> s_viewHook;

// A journal line holds one record: no line breaks may come in from its fields.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// The journal's text; empty when there is none yet.
std::string readJournal(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

zuGameCenter* zuGameCenter::GetInstance() {
    if (!s_instance) s_instance = new zuGameCenter();
    return s_instance;
}

void zuGameCenter::End() {
    delete s_instance;
    s_instance = nullptr;
}

void zuGameCenter::SetJournalPath(const std::string& path) {
    s_journalPath = path;
}

void zuGameCenter::SetViewHook(std::function<void(const GameCenterView&)> hook) {
    s_viewHook = std::move(hook);
}

zuGameCenter::zuGameCenter() {
    gameCenterAvailable = isGameCenterAvailable();
    if (gameCenterAvailable) {
        NotificationCenter::defaultCenter()->addObserver(
            this, kPlayerAuthenticationDidChangeNotification,
            [this](const Notification&) { authenticationChanged(); });
    }
}

zuGameCenter::~zuGameCenter() {
    NotificationCenter::defaultCenter()->removeObserver(this);
}

bool zuGameCenter::isGameCenterAvailable() const {
    return true;  // the local stand-in is always there
}

void zuGameCenter::authenticateLocalUser() {
    if (!gameCenterAvailable) return;
    logMessage("GAMECENTER: Authenticating local user...");
    _authenticated = true;
    logMessage("GAMECENTER: Authenticate success");
}

std::string zuGameCenter::journalPath() const {
    if (!s_journalPath.empty()) return s_journalPath;
    return FileUtils::getInstance()->getWritablePath() + "gamecenter.txt";
}

bool zuGameCenter::appendLine(const std::string& line) {
    const std::string path = journalPath();
    std::string text = readJournal(path);
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += oneLine(line) + "\n";
    return writeFileAtomic(path, text.data(), text.size());
}

void zuGameCenter::present(const GameCenterView& view) {
    _view = view;
    _shown = true;
    static const char* const kKinds[] = {"leaderboard", "achievements", "challenge"};
    logMessage("GAMECENTER: %s \"%s\" shown", kKinds[view.kind], view.leaderboard.c_str());
    if (s_viewHook) s_viewHook(view);
}

void zuGameCenter::showLeaderboard(const std::string& leaderboard) {
    GameCenterView view;
    view.kind = GameCenterView::Leaderboard;
    view.leaderboard = leaderboard;
    present(view);
}

void zuGameCenter::showAchievements() {
    GameCenterView view;
    view.kind = GameCenterView::Achievements;
    present(view);
}

void zuGameCenter::gameCenterViewControllerDidFinish() {
    if (!_shown) return;
    _shown = false;
    logMessage("GAMECENTER: view closed");
}

void zuGameCenter::reportScore(int64_t score, const std::string& category) {
    if (appendLine("score " + category + " " + std::to_string(score)))
        logMessage("GAMECENTER: reporting score successed");
    else
        logMessage("GAMECENTER: Error in reporting score: cannot write \"%s\"", journalPath().c_str());
}

void zuGameCenter::showChallenge(const std::string& leaderboard, int64_t score, const std::string& message) {
    if (!_authenticated) return;  // no local player
    const std::vector<std::string> friends = ParseFriends(readJournal(journalPath()));
    if (friends.empty()) {
        logMessage("GAMECENTER: no friends to challenge");
        return;
    }
    GameCenterView view;
    view.kind = GameCenterView::Challenge;
    view.leaderboard = leaderboard;
    view.score = score;
    view.message = message;
    view.players = friends;
    present(view);
}

void zuGameCenter::reportAchievment(const std::string& achievement, double percent,
                                    const std::function<void(const std::string&)>& handler) {
    char value[32];
    std::snprintf(value, sizeof value, "%.2f", percent);
    if (!appendLine("achievement " + achievement + " " + value)) {
        logMessage("GAMECENTER: Error in reporting achievements: cannot write \"%s\"", journalPath().c_str());
        return;
    }
    logMessage("GAMECENTER: reporting achievements successed");
    if (handler) handler(achievement);
}

std::vector<std::string> zuGameCenter::ParseFriends(const std::string& journal) {
    std::vector<std::string> names;
    size_t line = 0;
    while (line < journal.size()) {
        size_t end = journal.find('\n', line);
        if (end == std::string::npos) end = journal.size();
        if (journal.compare(line, 7, "friend ") == 0 && end > line + 7) {
            std::string name = journal.substr(line + 7, end - line - 7);
            if (!name.empty() && name.back() == '\r') name.pop_back();
            if (!name.empty()) names.push_back(name);
        }
        line = end + 1;
    }
    return names;
}
