// Fuzz target for the game centre's journal: the bytes are the file, read through the journal's
// bounded reader, whose friend lines a challenge reads (no more of them, nor of a name, than
// the view takes, always in UTF-8) and whose score and achievement lines the views list; a
// score is then appended to it, after the bytes that were there.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/files/OwnFiles.h"
#include "core/util/Utf8.h"
#include "game/data/GameData.h"
#include "game/rules/GameDefaults.h"
#include "game/screens/zuGameCenter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratchFolder() + "gamecenter.txt";
    fuzz::writeFile(path, data, size);
    ge2d::files::OwnFiles run;      // each input a run of its own
    GameData::CreateInstance(run);  // the game's one clock, which tells the day
    zuGameCenter* centre = zuGameCenter::Create(run, path);
    const std::string text = centre->ReadJournal();
    const bool whole = size <= gamedefaults::kMostJournalBytes;
    if (whole ? text != std::string(reinterpret_cast<const char*>(data), size) : !text.empty())
        fuzz::broken("the journal read is not the file, or a longer file was read");

    const std::vector<std::string> friends = zuGameCenter::ParseFriends(text);
    if (friends.size() > static_cast<size_t>(gamedefaults::kMostFriends)) fuzz::broken("too many friends");
    for (const std::string& name : friends) {
        if (name.empty() || name.find('\n') != std::string::npos) fuzz::broken("an empty or broken name");
        if (name.size() > static_cast<size_t>(gamedefaults::kMostFriendNameBytes) + 3)
            fuzz::broken("a name past its bound");
        // A label shows UTF-8 only: a name that is not would show nothing.
        const auto* cursor = reinterpret_cast<const uint8_t*>(name.data());
        if (!ge2d::isLegalUtf8String(&cursor, cursor + name.size())) fuzz::broken("a name not in UTF-8");
    }
    const std::vector<int64_t> scores = zuGameCenter::ParseScores(text, "score", "2024-01-02");
    for (size_t i = 1; i < scores.size(); ++i) {
        if (scores[i - 1] < scores[i]) fuzz::broken("scores not best first");
    }
    for (const auto& reached : zuGameCenter::ParseAchievements(text)) {
        if (reached.first.empty() || reached.first.find('\n') != std::string::npos)
            fuzz::broken("an empty or broken achievement");
    }
    centre->authenticateLocalUser();
    centre->showChallenge("score", 5, "msg");
    centre->gameCenterViewControllerDidFinish();

    // The record goes after the bytes that were there, on a line of its own, and reads back;
    // a record that would take the journal past what is read of it is not written.
    centre->reportScore(5, "score");
    const std::string after = fuzz::readFile(path);
    const std::string record = "score score 5 " + centre->Today() + "\n";
    const std::string before = whole ? text : std::string();
    const std::string expected = before + (before.empty() || before.back() == '\n' ? "" : "\n") + record;
    if (expected.size() <= gamedefaults::kMostJournalBytes) {
        if (after != expected) fuzz::broken("the record is not the journal's end, after its bytes");
        const std::vector<int64_t> today = zuGameCenter::ParseScores(after, "score", centre->Today());
        if (std::find(today.begin(), today.end(), 5) == today.end())
            fuzz::broken("the record does not read back");
    } else if (after != before) {
        fuzz::broken("a full journal was written to");
    }
    zuGameCenter::End();
    GameData::DestroyInstance();
    std::remove(path.c_str());
    std::remove((path + ".bad").c_str());  // a longer one kept aside
    return 0;
}
