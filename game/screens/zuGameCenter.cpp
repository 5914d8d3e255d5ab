#include "game/screens/zuGameCenter.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/base/Log.h"
#include "core/base/NotificationCenter.h"
#include "core/files/FileUtils.h"
#include "core/util/Utf8.h"
#include "game/data/DataUtils.h"
#include "game/data/GameData.h"
#include "game/rules/GameDefaults.h"

using namespace ge2d;

namespace {

zuGameCenter* s_instance = nullptr;
std::string s_journalPath;
std::function<void(const GameCenterView&)> s_viewHook;

// "YYYY-MM-DD".
bool isDay(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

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

// Calls `visit` with each non-empty line of a journal text, without its line end.
template <typename Visit>
void forEachLine(const std::string& journal, Visit visit) {
    size_t start = 0;
    while (start < journal.size()) {
        size_t end = journal.find('\n', start);
        if (end == std::string::npos) end = journal.size();
        std::string line = journal.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) visit(line);
        start = end + 1;
    }
}

// "TAG NAME VALUE": the name runs to the last space (names may hold spaces); both parts
// must be there.
bool splitRecord(const std::string& line, const char* tag, std::string& name, std::string& value) {
    const size_t tagLength = std::strlen(tag);
    if (line.compare(0, tagLength, tag) != 0) return false;
    const size_t space = line.rfind(' ');
    if (space == std::string::npos || space <= tagLength || space + 1 >= line.size()) return false;
    name = line.substr(tagLength, space - tagLength);
    value = line.substr(space + 1);
    return true;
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

std::string zuGameCenter::DayOf(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[16] = "";
    if (!localtime_r(&t, &local) || std::strftime(text, sizeof text, "%Y-%m-%d", &local) != 10) return "";
    return text;
}

std::string zuGameCenter::Today() const {
    return DayOf(GameData::GetInstance()->Now());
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
    return FileUtils::getInstance()->getWritablePath() + gamedefaults::kGameCenterJournal;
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

void zuGameCenter::showLeaderboard(const std::string& leaderboard, int64_t kept) {
    GameCenterView view;
    view.kind = GameCenterView::Leaderboard;
    view.leaderboard = leaderboard;
    view.kept = kept;
    view.day = Today();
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
    if (appendLine("score " + category + " " + std::to_string(score) + " " + Today()))
        logMessage("GAMECENTER: reporting score successed");
    else
        logMessage("GAMECENTER: Error in reporting score: cannot write \"%s\"", journalPath().c_str());
}

void zuGameCenter::showChallenge(const std::string& leaderboard, int64_t score, const std::string& message) {
    if (!_authenticated) return;  // no local player
    // The friends loaded (the journal read), the composer opens even with nobody to pick:
    // the player sees why no challenge can go out.
    const std::vector<std::string> friends = ParseFriends(readJournal(journalPath()));
    if (friends.empty()) logMessage("GAMECENTER: no friends to challenge");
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
    constexpr size_t kTag = 7;  // "friend "
    const size_t most = gamedefaults::kMostFriendNameBytes;
    std::vector<std::string> names;
    size_t beyond = 0;  // friends past the bound, said once
    forEachLine(journal, [&](const std::string& line) {
        if (line.compare(0, kTag, "friend ") != 0 || line.size() <= kTag) return;
        if (names.size() >= static_cast<size_t>(gamedefaults::kMostFriends)) {
            ++beyond;
            return;
        }
        // No row shows a longer name whole: its beginning stands for it. The cut backs off at
        // most three bytes from the bound, never into the tag.
        const size_t end = utf8CutLength(line, kTag + most);
        names.push_back(line.substr(kTag, end - kTag) + (end < line.size() ? "\u2026" : ""));
    });
    if (beyond > 0)
        logMessage("GAMECENTER: %zu friends in the journal; the first %d are shown", names.size() + beyond,
                   gamedefaults::kMostFriends);
    return names;
}

std::vector<int64_t> zuGameCenter::ParseScores(const std::string& journal, const std::string& leaderboard,
                                               const std::string& day) {
    std::vector<int64_t> scores;
    forEachLine(journal, [&](const std::string& line) {
        std::string record, lineDay;
        if (!splitRecord(line, "score ", record, lineDay) || !isDay(lineDay) || lineDay != day) return;
        const size_t space = record.rfind(' ');
        if (space == std::string::npos || space == 0 || record.substr(0, space) != leaderboard) return;
        const std::string value = record.substr(space + 1);
        int64_t score = 0;
        const char* end = value.data() + value.size();
        const auto parsed = std::from_chars(value.data(), end, score);
        if (!value.empty() && parsed.ec == std::errc() && parsed.ptr == end) scores.push_back(score);
    });
    std::sort(scores.begin(), scores.end(), std::greater<int64_t>());
    return scores;
}

std::vector<std::pair<std::string, double>> zuGameCenter::ParseAchievements(const std::string& journal) {
    std::vector<std::pair<std::string, double>> reached;
    forEachLine(journal, [&](const std::string& line) {
        std::string id, value;
        if (!splitRecord(line, "achievement ", id, value)) return;
        char* end = nullptr;
        const double percent = std::strtod(value.c_str(), &end);
        if (end != value.c_str() + value.size() || !std::isfinite(percent)) return;
        const auto known =
            std::find_if(reached.begin(), reached.end(),
                         [&](const std::pair<std::string, double>& a) { return a.first == id; });
        if (known != reached.end())
            known->second = percent;
        else
            reached.emplace_back(id, percent);
    });
    return reached;
}

std::string zuGameCenter::ReadJournal() const {
    return readJournal(journalPath());
}
