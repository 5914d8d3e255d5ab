// Index: the journal read (readJournal: bounded, a damaged one set aside), appended to
// (appendRecord: never written over), the game centre's calls, and the journal's parsers.

#include "game/screens/zuGameCenter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <functional>

#include "core/base/Log.h"
#include "core/base/Macros.h"
#include "core/base/NotificationCenter.h"
#include "core/files/FileRead.h"
#include "core/files/FileWrite.h"
#include "core/files/OwnFiles.h"
#include "core/files/KeptCopies.h"
#include "core/files/FileUtils.h"
#include "core/files/FilesConfig.h"
#include "core/util/Utf8.h"
#include "game/data/GameData.h"
#include "game/rules/GameDefaults.h"
#include "game/data/UnreadFiles.h"

using namespace ge2d;

namespace {

zuGameCenter* s_instance = nullptr;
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

constexpr size_t kMostJournal = gamedefaults::kMostJournalBytes;
// What the player is told follows when the journal cannot be written or kept aside, and when
// it cannot be read.
constexpr const char* kRecordsNotKept = "game centre records will not be kept";
constexpr const char* kNothingShown = "the game centre shows none of it";

// `held`: the game centre's journal that stays the player's (zuGameCenter::_heldPath).
bool isHeld(const std::string& path, const std::string& held) {
    return !held.empty() && held == path;
}

// Where the journal is this run: its own name, where that leads (the player's link to a
// journal elsewhere is followed), and `held`, the journal that stays the player's.
struct JournalAt {
    const std::string& name;
    std::string& path;
    std::string& held;
};

// A journal that is no regular file, or longer than is read, goes aside so a new one starts,
// at its own name: the player's link to it goes with it. One that cannot go aside stays as it
// is and takes no records: the line that tells either names only what was found, since a new
// journal starts only in the first case. Only the file found is kept aside: true when the name
// holds another since (another run kept it aside and began anew), to be looked at again.
bool setAside(JournalAt journal, const ge2d::files::FileRead& read) {
    const std::string state = ge2d::files::describeRead(read, kMostJournal);
    const ge2d::files::Aside aside = ge2d::files::setAsideUnusable({journal.path, read.file, journal.name},
                                                                   "GAMECENTER", state, kRecordsNotKept);
    if (aside == ge2d::files::Aside::NotKept) {
        journal.held = journal.path;
        return false;
    }
    journal.path = ge2d::files::ownFileAt(journal.name);
    return aside == ge2d::files::Aside::Changed;
}

// The journal's text; empty when there is none yet, or none that can be used.
std::string readJournal(JournalAt journal) {
    for (int look = 0; look < ge2d::files::kMostReadsOfChangedFile; ++look) {
        const std::string path = journal.path;
        if (isHeld(path, journal.held)) return std::string();  // said when it was found
        std::vector<unsigned char> bytes;
        const ge2d::files::FileRead read = ge2d::files::readFileBounded(path, kMostJournal, &bytes);
        switch (read.end) {
            case ge2d::files::ReadEnd::Whole:
                return std::string(bytes.begin(), bytes.end());
            case ge2d::files::ReadEnd::Missing:
                return std::string();
            case ge2d::files::ReadEnd::NotRegular:
            case ge2d::files::ReadEnd::Longer:
                if (setAside(journal, read)) continue;
                return std::string();
            case ge2d::files::ReadEnd::Failed:
                // The player's as it is (its permissions, a failing disk): left, and told.
                TellUnreadable(path, "GAMECENTER", ge2d::files::describeRead(read, kMostJournal),
                               kNothingShown);
                return std::string();
        }
    }
    logMessage("GAMECENTER: \"%s\" kept changing while it was read; nothing of it is shown",
               journal.path.c_str());
    return std::string();
}

// The journal open for appending.
struct Appending {
    int fd = -1;
    off_t size = 0;            // its length before the record
    bool readable = false;     // opened for reading too: its last byte can be looked at
    bool made = false;         // it was not there
    ge2d::files::FileId file;  // what was found at the name: the file opened, or what was refused
};

enum class Opened { Done, NotRegular, LinkToNothing, Failed };

// Opens the journal to append to, made when it is not there: without blocking, and only as a
// regular file (looked at before it is opened, and again once open; a symbolic link is not
// followed: the player's link to a regular file was resolved to it by journalPath, a link to
// nothing is refused, and any other is kept aside). Read as well where its permissions allow.
// Failed leaves errno set.
Opened openToAppend(const std::string& path, Appending* journal) {
    struct stat st {};
    const bool there = ::lstat(path.c_str(), &st) == 0;
    if (!there && errno != ENOENT) return Opened::Failed;
    if (there) journal->file = ge2d::files::fileIdOf(st);
    struct stat target {};
    if (there && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) != 0 && errno == ENOENT)
        return Opened::LinkToNothing;
    if (there && !S_ISREG(st.st_mode)) return Opened::NotRegular;
    const int flags = O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDWR | flags, 0600);
    journal->readable = fd >= 0;
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | flags, 0600);
    // A link that took the name after the look.
    if (fd < 0 && errno == ELOOP) {
        journal->file = ge2d::files::fileIdAt(path);
        return Opened::NotRegular;
    }
    if (fd < 0) return Opened::Failed;
    const bool looked = ::fstat(fd, &st) == 0;
    if (looked) journal->file = ge2d::files::fileIdOf(st);
    if (!looked || !S_ISREG(st.st_mode)) {
        const int error = errno;
        const bool regular = S_ISREG(st.st_mode);
        ::close(fd);
        errno = error;
        return regular ? Opened::Failed : Opened::NotRegular;
    }
    journal->fd = fd;
    journal->size = st.st_size;
    journal->made = !there;
    return Opened::Done;
}

// The journal open for appending; a damaged one (no regular file, longer than is read) is
// first set aside and a new one made. False (logged, and told once) when it cannot be.
bool openJournal(JournalAt at, Appending* journal) {
    bool keptOne = false;
    for (int attempt = 0; attempt < ge2d::files::kMostReadsOfChangedFile; ++attempt) {
        const std::string path = at.path;
        *journal = Appending();
        const Opened opened = openToAppend(path, journal);
        // Not the player's journal, nor a damaged one: no record goes through it.
        if (opened == Opened::LinkToNothing) {
            logMessage("GAMECENTER: cannot write \"%s\" (it is a link to nothing)", path.c_str());
            ge2d::tellNotKept(path, "it is a link to nothing", kRecordsNotKept);
            return false;
        }
        if (opened == Opened::Failed) {
            const int error = errno;
            logMessage("GAMECENTER: cannot write \"%s\" (%s)", path.c_str(), std::strerror(error));
            ge2d::tellNotKept(path, error, kRecordsNotKept);
            return false;
        }
        if (opened == Opened::Done && static_cast<uint64_t>(journal->size) <= kMostJournal) return true;
        if (opened == Opened::Done) ::close(journal->fd);
        if (keptOne) break;
        // A longer one was judged by its size alone.
        ge2d::files::FileRead found = opened == Opened::NotRegular
                                          ? ge2d::files::FileRead{ge2d::files::ReadEnd::NotRegular}
                                          : ge2d::files::FileRead{ge2d::files::ReadEnd::Longer, 0, true};
        found.file = journal->file;
        // Kept aside, a new one begins at the name; where another run did so first, its journal
        // is the one opened.
        keptOne = !setAside(at, found);
        if (isHeld(path, at.held)) return false;
    }
    logMessage("GAMECENTER: cannot write \"%s\" (another damaged file took its place)", at.path.c_str());
    return false;
}

// Whether the journal ends in a line end; a journal whose bytes cannot be read is taken not
// to, so a record never joins the line before it (an empty line reads as nothing).
bool endsInLineEnd(const Appending& journal) {
    char last = 0;
    return journal.size == 0 ||
           (journal.readable && ::pread(journal.fd, &last, 1, journal.size - 1) == 1 && last == '\n');
}

// Adds one record at the journal's end. Nothing before it is ever written again: a journal
// that could not be read keeps its bytes. A write that fails part way is cut back to the
// journal's old length, so no half record stays; a record that would take the journal past
// what is read of it is not written.
bool appendRecord(JournalAt at, const std::string& record) {
    Appending journal;
    if (!openJournal(at, &journal)) return false;
    const std::string& path = at.path;
    const std::string text = (endsInLineEnd(journal) ? "" : "\n") + record;
    int error = 0;
    if (static_cast<uint64_t>(journal.size) + text.size() > kMostJournal) {
        error = EFBIG;
    } else if (!ge2d::files::writeAll(journal.fd, text.data(), text.size()) || ::fsync(journal.fd) != 0) {
        error = errno;
        if (::ftruncate(journal.fd, journal.size) != 0)
            logMessage("GAMECENTER: cannot cut \"%s\" back to its %lld bytes (%s)", path.c_str(),
                       static_cast<long long>(journal.size), std::strerror(errno));
    }
    ::close(journal.fd);
    if (error != 0) {
        logMessage("GAMECENTER: cannot write \"%s\" (%s)", path.c_str(), std::strerror(error));
        ge2d::tellNotKept(path, error, kRecordsNotKept);
        return false;
    }
    if (journal.made) ge2d::files::syncFolder(path);  // the new journal's folder entry
    return true;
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

zuGameCenter* zuGameCenter::Create(ge2d::files::OwnFiles& ownFiles, const std::string& journalPath) {
    End();
    s_instance = new zuGameCenter(ownFiles, journalPath);
    return s_instance;
}

zuGameCenter* zuGameCenter::GetInstance() {
    GE_ASSERT(s_instance,
              "zuGameCenter::GetInstance before Create: the program makes the game centre "
              "with the run's own files first");
    return s_instance;
}

void zuGameCenter::End() {
    delete s_instance;
    s_instance = nullptr;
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

zuGameCenter::zuGameCenter(ge2d::files::OwnFiles& ownFiles, const std::string& journalPath)
    : _ownFiles(ownFiles), _journalPath(journalPath) {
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

std::string& zuGameCenter::journalPath() const {
    const std::string name = !_journalPath.empty() ? _journalPath
                                                   : FileUtils::getInstance()->getWritablePath() +
                                                         gamedefaults::kGameCenterJournal;
    // Claimed once a name; each use after follows the name again, so a journal of the player's
    // elsewhere is read and written where the link leads then, and one this run set aside is
    // started again at its own name.
    const ge2d::files::OwnFile own = _journalTargetOf != name
                                         ? _ownFiles.claim(name, "GAMECENTER", kRecordsNotKept)
                                         : _ownFiles.placeToWrite(name, "GAMECENTER", kRecordsNotKept);
    _journalTargetOf = name;
    _journalTarget = own.at;
    // One that leads to a file another of the player's files is, is left alone (told).
    _journalShared = own.shared;
    return _journalTarget;
}

bool zuGameCenter::appendLine(const std::string& line) {
    std::string& path = journalPath();
    // Another's file, or a damaged journal that could not be kept aside.
    if (_journalShared || isHeld(path, _heldPath)) return false;
    return appendRecord({_journalTargetOf, path, _heldPath}, oneLine(line) + "\n");
}

std::string zuGameCenter::readJournalNow() const {
    std::string& path = journalPath();
    return _journalShared ? std::string() : readJournal({_journalTargetOf, path, _heldPath});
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
    const std::vector<std::string> friends = ParseFriends(readJournalNow());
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
        // A name not all in UTF-8 shows what is (a label refuses a text that is not UTF-8
        // whole, and would show nothing of it). Each byte gives at least one, so the bound's
        // worth of the name and one character more is all that can be kept.
        const std::string name = utf8WithReplacements(line.substr(kTag, most + 4));
        // No row shows a longer name whole: its beginning stands for it. The cut backs off at
        // most three bytes from the bound.
        const size_t end = utf8CutLength(name, most);
        names.push_back(name.substr(0, end) + (end < name.size() ? "\u2026" : ""));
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
    return readJournalNow();
}
