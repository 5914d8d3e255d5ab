// Fuzz target for the game centre's journal: the bytes are the file, whose friend lines a
// challenge reads and whose score and achievement lines the views list; a score is then
// appended to it.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "game/screens/zuGameCenter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const std::string& name : zuGameCenter::ParseFriends(text)) {
        if (name.empty() || name.find('\n') != std::string::npos) __builtin_trap();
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
