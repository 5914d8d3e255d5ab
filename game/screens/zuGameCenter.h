#pragma once
// zuGameCenter: the game centre of the program. Linux has none, so this is a local one: the
// local player is always signed in, scores and achievements are appended to a journal file
// in the data folder (each score with the local day it was made), and friends are the
// "friend NAME" lines of that file.
// The journal is only ever appended to: a record never writes again what is before it, so a
// journal the program cannot read keeps its bytes. At most gamedefaults::kMostJournalBytes of
// it are read, and it is let grow no further; one longer than that, or one that is no regular
// file, is damaged: kept aside and told (files::setAsideUnusable), and a new one starts; one
// no copy of which can be kept stays as it is and takes no records for the rest of the run
// (told once). One that cannot be read is left as it is and told once a run. The leaderboard
// and the challenge composer are views the program may draw (the view hook); without one
// they are only logged. A shown view stays until gameCenterViewControllerDidFinish.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ge2d::files {
class OwnFiles;
}

constexpr const char* kPlayerAuthenticationDidChangeNotification =
    "GKPlayerAuthenticationDidChangeNotificationName";

struct GameCenterView {
    enum Kind { Leaderboard, Achievements, Challenge } kind = Leaderboard;
    std::string leaderboard;
    std::string day;  // the leaderboard's day, "YYYY-MM-DD": today when it was shown
    int64_t score = 0;
    int64_t kept = 0;  // a leaderboard's: the player's best as the game kept it; 0 for none
    std::string message;
    std::vector<std::string> players;  // the challenge's friends
};

class zuGameCenter {
public:
    // Makes the game centre over the run's own files, which the journal is one of (they outlive
    // it), in place of any there was. `journalPath` empty: "gamecenter.txt" in the writable
    // folder. The program makes it at its start.
    static zuGameCenter* Create(ge2d::files::OwnFiles& ownFiles, const std::string& journalPath = "");
    // The game centre; asking before it is made is a programmer error (asserts).
    static zuGameCenter* GetInstance();
    static void End();
    // Draws a view when it is shown; unset: the view is only logged.
    static void SetViewHook(std::function<void(const GameCenterView&)> hook);
    // A day as the journal writes it: "YYYY-MM-DD" of the local calendar.
    static std::string DayOf(int64_t seconds);
    // Today by the game's wall clock (GameData::Now).
    std::string Today() const;

    bool isGameCenterAvailable() const;
    void authenticationChanged() {}
    void authenticateLocalUser();
    bool IsAuthenticated() const { return _authenticated; }

    void showLeaderboard(const std::string& leaderboard, int64_t kept = 0);
    void showAchievements();
    void gameCenterViewControllerDidFinish();
    // The view on screen; null when none is.
    const GameCenterView* GetShownView() const { return _shown ? &_view : nullptr; }

    void reportScore(int64_t score, const std::string& category);
    void showChallenge(const std::string& leaderboard, int64_t score, const std::string& message);
    void reportAchievment(const std::string& achievement, double percent,
                          const std::function<void(const std::string&)>& handler);

    // The friends of a journal text: the names of its first gamedefaults::kMostFriends
    // "friend NAME" lines, in UTF-8 (U+FFFD in place of each sequence that is not); a name
    // longer than kMostFriendNameBytes is cut between two characters within that length and
    // ends in an ellipsis.
    static std::vector<std::string> ParseFriends(const std::string& journal);
    // The local player's scores on a leaderboard made on `day` ("score BOARD N DAY" lines),
    // best first. Lines without a day (older journals) belong to no day.
    static std::vector<int64_t> ParseScores(const std::string& journal, const std::string& leaderboard,
                                            const std::string& day);
    // The achievements of a journal ("achievement ID PERCENT" lines), each with its latest
    // percentage, in the order they were first reached.
    static std::vector<std::pair<std::string, double>> ParseAchievements(const std::string& journal);
    // The journal's text; empty when there is none yet, or none that can be used.
    std::string ReadJournal() const;

private:
    zuGameCenter(ge2d::files::OwnFiles& ownFiles, const std::string& journalPath);
    ~zuGameCenter();
    zuGameCenter(const zuGameCenter&) = delete;
    zuGameCenter& operator=(const zuGameCenter&) = delete;

    // Where the journal is read and written now (_journalTarget), _journalShared set.
    std::string& journalPath() const;
    bool appendLine(const std::string& line);
    // The journal's text; empty when there is none, or it is another's file.
    std::string readJournalNow() const;
    void present(const GameCenterView& view);

    ge2d::files::OwnFiles& _ownFiles;
    const std::string _journalPath;  // as made; empty: in the writable folder
    // Where the journal named _journalTargetOf is read and written (files::OwnFiles::
    // placeToWrite): asked again at each use; a journal of the player's elsewhere that this run
    // set aside took the player's link with it, and is started again at its own name.
    mutable std::string _journalTargetOf;
    mutable std::string _journalTarget;
    // It leads to a file another of the player's files keeps: nothing is read or written there.
    mutable bool _journalShared = false;
    // A damaged journal that could not be kept aside: it stays the player's, and nothing is
    // written to it for the rest of the run.
    mutable std::string _heldPath;
    bool gameCenterAvailable = false;
    bool _authenticated = false;
    bool _shown = false;
    GameCenterView _view;
};
