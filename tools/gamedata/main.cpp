// gamedata: makes the game's data set and checks it.
//
//   gamedata generate --assets <assets/gamedata> --out <res>   writes every data file, then checks them
//   gamedata check <res>                                       checks a data folder
//
// Generating lays out each map, plays it with the reference defence and keeps it only
// when that defence wins; a hand-made map that fails stops the build. The summary shows the
// difficulty rising: first and last wave hit points and the lives the defence keeps.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/files/FileWrite.h"
#include "tools/gamedata/DataSet.h"

using namespace dataset;

namespace {

// Through the engine's writer, whose temporary file has a name of its own (mkstemp): two
// builds writing the same data folder at once never meet in it, as they did in the saves'
// fixed "<name>.temp".
bool writeFile(const std::string& path, const std::string& text) {
    if (ge2d::files::writeFileAtomically(path, text, "GAMEDATA")) return true;
    std::fprintf(stderr, "gamedata: cannot write %s\n", path.c_str());
    return false;
}

bool copyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "gamedata: cannot read %s\n", from.c_str());
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return writeFile(to, ss.str());
}

std::string withSlash(std::string dir) {
    return dir.empty() || dir.back() == '/' ? dir : dir + "/";
}

bool wins(const MapDesign& d, const BalanceResult& r) {
    return r.lives >= d.map.thresholds[0] && r.lives > 0;
}

// A laid-out map is kept when it passes the design check and the reference defence wins.
bool designLevel(int id, const TowerTable& towers, MapDesign& out, BalanceResult& result) {
    for (unsigned attempt = 0; attempt < 200; ++attempt) {
        MapDesign d;
        d.id = id;
        d.map = layoutMap(id, static_cast<unsigned>(id) * 7919u + attempt);
        d.waves = wavesFor(id);
        std::vector<std::string> problems;
        if (!checkMapDesign(d.map, problems)) continue;
        result = playReference(d, towers);
        if (wins(d, result)) {
            out = std::move(d);
            return true;
        }
    }
    return false;
}

bool writeMap(const std::string& out, const MapDesign& d, const BalanceResult& r) {
    const std::string id = std::to_string(d.id);
    const WaveConfig& first = d.waves.front();
    const WaveConfig& last = d.waves.back();
    std::printf("map %5d: %2zu waves, hp %6d .. %7d, defence %2d x L%d keeps %2d of %d lives\n", d.id,
                d.waves.size(), first.maxHp, last.maxHp, r.towers, r.towerLevel, r.lives, d.map.lives);
    return writeFile(out + "map" + id + ".csv", mapCsv(d.map)) &&
           writeFile(out + "wave" + id + ".csv", wavesCsv(d.waves));
}

bool generateMaps(const std::string& assets, const std::string& out) {
    std::vector<MapDesign> hand;
    std::string error;
    if (!readHandMaps(assets + "maps.txt", hand, error)) {
        std::fprintf(stderr, "gamedata: %s\n", error.c_str());
        return false;
    }
    const TowerTable towers = towerTable();
    std::vector<int> ids;
    for (int id = 1; id <= kLevels; ++id) ids.push_back(id);
    for (int i = 0; i < kDailyMaps; ++i) ids.push_back(gamedefaults::kDailyMapBase + i);
    for (int id : ids) {
        MapDesign d;
        BalanceResult r;
        bool ok = false;
        for (MapDesign& h : hand) {
            if (h.id != id) continue;
            d = h;
            d.waves = wavesFor(id);
            r = playReference(d, towers);
            ok = wins(d, r);
        }
        if (!ok && d.id == id) {
            std::fprintf(stderr, "gamedata: the reference defence loses hand-made map %d (%d lives)\n", id,
                         r.lives);
            return false;
        }
        if (!ok && !designLevel(id, towers, d, r)) {
            std::fprintf(stderr, "gamedata: no winnable layout for map %d\n", id);
            return false;
        }
        if (!writeMap(out, d, r)) return false;
    }
    return true;
}

int generate(const std::string& assets, const std::string& out) {
    const std::string cfg = std::to_string(kLevels) + "," + std::to_string(kDailyMaps) + "\n";
    bool ok = writeFile(out + "cfg.csv", cfg) && writeFile(out + "tower.csv", towerCsv()) &&
              writeFile(out + "upgrade.csv", upgradeCsv()) && generateMaps(assets, out);
    for (const char* lang : {"english.csv", "chinese.csv", "chinese_cnt.csv"}) {
        ok = ok && copyFile(assets + "lang/" + lang, out + lang);
    }
    return ok ? 0 : 1;
}

int check(const std::string& folder) {
    std::vector<std::string> problems;
    const bool ok = checkDataFolder(folder, problems);
    for (const std::string& p : problems) std::fprintf(stderr, "gamedata: %s\n", p.c_str());
    if (ok) std::printf("gamedata: %s is a complete data set\n", folder.c_str());
    return ok ? 0 : 1;
}

int usage() {
    std::fprintf(stderr, "usage: gamedata generate --assets DIR --out DIR | gamedata check DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) return check(withSlash(argv[2]));
    if (argc != 6 || std::strcmp(argv[1], "generate") != 0) return usage();
    std::string assets, out;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--assets") == 0)
            assets = withSlash(argv[i + 1]);
        else if (std::strcmp(argv[i], "--out") == 0)
            out = withSlash(argv[i + 1]);
    }
    if (assets.empty() || out.empty()) return usage();
    if (generate(assets, out) != 0) return 1;
    return check(out);
}
