// Fuzz target for the game centre's journal: the bytes are the file, whose friend lines a
// challenge reads (no more of them, nor of a name, than the view takes) and whose score and
// achievement lines the views list; a score is then appended to it.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/util/Utf8.h"
#include "game/rules/GameDefaults.h"
#include "game/screens/zuGameCenter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Within the bounds the challenge view reads; a journal in UTF-8 gives names in UTF-8
    // (the long ones cut between two characters).
    const std::vector<std::string> friends = zuGameCenter::ParseFriends(text);
    if (friends.size() > static_cast<size_t>(gamedefaults::kMostFriends)) __builtin_trap();
    const uint8_t* cursor = data;
    const bool utf8 = ge2d::isLegalUtf8String(&cursor, data + size);
    for (const std::string& name : friends) {
        if (name.empty() || name.find('\n') != std::string::npos) __builtin_trap();
        if (name.size() > static_cast<size_t>(gamedefaults::kMostFriendNameBytes) + 3) __builtin_trap();
        cursor = reinterpret_cast<const uint8_t*>(name.data());
        if (utf8 && !ge2d::isLegalUtf8String(&cursor, cursor + name.size())) __builtin_trap();
    }
    const std::vector<int64_t> scores = zuGameCenter::ParseScores(text, "score", "2024-01-02");
    for (size_t i = 1; i < scores.size(); ++i) {
        if (scores[i - 1] < scores[i]) __builtin_trap();  // best first
    }
    for (const auto& reached : zuGameCenter::ParseAchievements(text)) {
        if (reached.first.empty() || reached.first.find('\n') != std::string::npos) __builtin_trap();
    }
    static const std::string path = "/tmp/gamecenter_fuzz." + std::to_string(getpid()) + ".txt";
    std::ofstream(path, std::ios::binary) << text;
    zuGameCenter::SetJournalPath(path);
    zuGameCenter* centre = zuGameCenter::GetInstance();
    centre->authenticateLocalUser();
    centre->showChallenge("score", 5, "msg");
    centre->gameCenterViewControllerDidFinish();
    centre->reportScore(5, "score");
    zuGameCenter::End();
    std::remove(path.c_str());
    return 0;
}
