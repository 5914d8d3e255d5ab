#pragma once
// The data set the build wrote, as the game's tests read it. For the test programs that link
// the rules of play (the parsers come from there).

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "game/data/DataUtils.h"
#include "game/data/GameTables.h"
#include "support/TestEnv.h"

namespace ge2d::test {

// The break lengths of every shipped map. A map that does not read, or a data set of fewer
// maps than the shipped one, fails the calling test.
inline std::set<int> shippedBreakLengths() {
    namespace fs = std::filesystem;
    std::set<int> lengths;
    const fs::path dir(GE_RES_STAGE_DIR);
    std::error_code ec;
    int maps = 0;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("map", 0) != 0 || entry.path().extension() != ".csv") continue;
        MapData map;
        if (!parseMap(splitCsv(readText(entry.path().string()), ','), map)) {
            ADD_FAILURE() << name << " of the data set does not read";
            continue;
        }
        ++maps;
        lengths.insert(map.breakSeconds);
    }
    EXPECT_GE(maps, 30) << "the data set in " << dir << " is missing: build the assets first";
    return lengths;
}

}  // namespace ge2d::test
