#pragma once
// A GameData with fake platform services: resources from an in-memory table, saves in a
// scratch folder, a settable clock and day, and recorded message boxes and prompts.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Log.h"
#include "core/files/FileWrite.h"
#include "core/files/OwnFiles.h"
#include "game/data/GameData.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace gamedata_test {

// 27 towers, enough for a map to load; attack = kind * 10 + level.
inline std::string towerTable() {
    std::string t = "type,spare,level,attack,interval,range,effect,speed,splash\n";
    for (int kind = 1; kind <= 3; ++kind) {
        for (int level = 1; level <= 9; ++level) {
            t += std::to_string(kind) + ",0," + std::to_string(level) + "," +
                 std::to_string(kind * 10 + level) + ",0.5,150,0.2,600,60\n";
        }
    }
    return t;
}

// A map of 81 buildable cells with start 0 and end 80.
inline std::string plainMap(const std::string& tail = "") {
    std::string cells;
    for (int i = 0; i < 81; ++i) cells += (i ? "|" : "") + std::string("7");
    return cells + ",10,20,5,12,18,0,80" + tail + "\n";
}

using LogCapture = ge2d::test::LogCapture;

class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameData::DestroyInstance();
        // A failed save is told once a run: each test is a run of its own.
        ge2d::resetTold();
        folder = ge2d::test::scratchDir();
        files["cfg.csv"] = "30,7\n";
        files["tower.csv"] = towerTable();
        files["upgrade.csv"] =
            "kind,step,atk,range,price\n1,1,5,2,100\n2,1,10,0,150\n3,1,0,20,80\n1,2,10,4,300\n";
        files["english.csv"] = "wave|Wave\nn_wave|%d waves\nguide_2|one#two\nwave|Second\n";
        files["chinese.csv"] = "wave|波\n";
        files["chinese_cnt.csv"] = "wave|波次\n";
        restart();
    }
    void TearDown() override { GameData::DestroyInstance(); }

    // A new run of the program: its own files, made as the program makes them (the earlier
    // versions' names in the saves' folder), and the game data made over them.
    void restart() {
        data = GameData::CreateInstance(newRun());
        data->SetServices(services());
    }
    ge2d::files::OwnFiles& newRun() {
        runs.push_back(std::make_unique<ge2d::files::OwnFiles>(
            std::vector<ge2d::files::EarlierNames>{EarlierSaveNames(folder)}));
        return *runs.back();
    }
    // The own files of the run under way.
    ge2d::files::OwnFiles& runFiles() { return *runs.back(); }

    GameDataServices services() {
        GameDataServices s;
        s.readFile = [this](const std::string& name) { return read(name); };
        s.writablePath = [this] { return folder; };
        s.languageCode = [this] { return language; };
        s.messageBox = [this](const std::string& m, const std::string& t, const std::string&,
                              const std::string&,
                              const std::function<void(int)>&) { boxes.emplace_back(m, t); };
        s.now = [this] { return now; };
        s.dayOfMonth = [this] { return day; };
        s.showRatePrompt = [this] { ++ratePrompts; };
        s.setMusicOn = [this](bool on) { music.push_back(on); };
        return s;
    }

    std::string read(const std::string& name) const {
        if (!name.empty() && name[0] == '/') return readDisk(name);
        auto it = files.find(name);
        return it == files.end() ? std::string() : it->second;
    }

    static std::string readDisk(const std::string& path) { return ge2d::test::readText(path); }

    static void writeDisk(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    std::string folder;
    std::map<std::string, std::string> files;
    GameData* data = nullptr;
    int language = 0;
    int32_t now = 1700000000;
    int day = 1;
    int ratePrompts = 0;
    std::vector<bool> music;
    std::vector<std::pair<std::string, std::string>> boxes;
    std::vector<std::unique_ptr<ge2d::files::OwnFiles>> runs;  // every run's, as long as the test
};

}  // namespace gamedata_test
