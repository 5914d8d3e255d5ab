// gamedata: makes the game's data set and checks it.
//
//   gamedata generate --assets <assets/gamedata> --out <res>   writes every data file, then checks them
//   gamedata check <res>                                       checks a data folder
//
// Generating lays out each map, plays it with the reference defence and keeps it only
// when that defence wins; a hand-made map that fails stops the build. The summary shows the
// difficulty rising: first and last wave hit points and the lives the defence keeps; it is
// said once the data set is written and checked. The data files are written together once
// every one is made and passes the check (the output folder made then when it is not there): a
// run that fails writes none; one killed while it puts them in place, its last step, can leave
// some new beside the old, which the next run replaces (a build runs it again: its stamp is made
// only after success). Before it writes, it removes the temporaries a killed run left in the
// output folder. A failure is one line on standard error naming the file and its cause. -h or
// --help prints the usage; a command line it cannot run is one line naming the word at fault,
// status 2.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ToolCommand.h"
#include "core/files/FileWrite.h"
#include "core/util/Utils.h"
#include "tools/gamedata/DataSet.h"

using namespace dataset;

namespace {

constexpr const char* kUsage =
    "usage: gamedata generate --assets DIR --out DIR   writes every data file, then checks them\n"
    "       gamedata check DIR                         checks a data folder\n"
    "       gamedata -h | --help\n"
    "generate writes the files once all are made and pass the check, first removing the\n"
    "temporaries a killed run left in --out; a run killed while it puts the files in place can\n"
    "leave some new beside the old, which the next run replaces.\n"
    "Status 1: a data set not made (nothing written) or not complete; 2: a usage error.\n";

const toolcommand::Tool& tool() {
    static const toolcommand::Tool kTool("gamedata", kUsage);
    return kTool;
}

// The files of a data set, written together once all are made.
using Outputs = std::vector<std::pair<std::string, std::string>>;

// A language table of the assets: the largest is a few hundred kilobytes.
constexpr size_t kMostTableBytes = 16 << 20;

// A language table of the assets, copied once each line is good and no key of it is given twice:
// a fault is named by the asset's line, not by the copy's, which the data set's check names.
bool copyTable(const std::string& from, const std::string& to, Outputs* outputs) {
    std::string bytes, why;
    if (!toolcommand::readFile(from, kMostTableBytes, &bytes, &why))
        return tool().cannotRead(from, why), false;
    std::vector<std::string> problems;
    if (!languageTableGood(from, bytes, problems)) return tool().fail(problems.front()), false;
    outputs->emplace_back(to, std::move(bytes));
    return true;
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

void addMap(const std::string& out, const MapDesign& d, const BalanceResult& r, Outputs* outputs,
            std::string* summary) {
    const std::string id = std::to_string(d.id);
    const WaveConfig& first = d.waves.front();
    const WaveConfig& last = d.waves.back();
    char line[160];
    std::snprintf(line, sizeof line,
                  "map %5d: %2zu waves, hp %6d .. %7d, defence %2d x L%d keeps %2d of %d lives\n", d.id,
                  d.waves.size(), first.maxHp, last.maxHp, r.towers, r.towerLevel, r.lives, d.map.lives);
    *summary += line;
    outputs->emplace_back(out + "map" + id + ".csv", mapCsv(d.map));
    outputs->emplace_back(out + "wave" + id + ".csv", wavesCsv(d.waves));
}

bool generateMaps(const std::string& assets, const std::string& out, Outputs* outputs, std::string* summary) {
    std::vector<MapDesign> hand;
    std::string error;
    if (!readHandMaps(assets + "maps.txt", hand, error)) return tool().fail(error), false;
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
        if (!ok && d.id == id)
            return tool().fail("the reference defence loses hand-made map " + std::to_string(id) + " (" +
                               std::to_string(r.lives) + " lives)"),
                   false;
        if (!ok && !designLevel(id, towers, d, r))
            return tool().fail("no winnable layout for map " + std::to_string(id)), false;
        addMap(out, d, r, outputs, summary);
    }
    return true;
}

// The made files pass the data check before any is written: written first, a set that failed
// it stayed in the folder, all of it, however the write itself was all or none.
bool passesCheck(const std::string& out, const Outputs& outputs) {
    std::map<std::string, const std::string*> made;
    for (const auto& [path, text] : outputs) made[path] = &text;
    const ReadDataFile fromMade = [&made](const std::string& path, std::string* text, std::string* why) {
        const auto it = made.find(path);
        if (it == made.end()) return *why = std::strerror(ENOENT), false;
        if (it->second->empty()) return *why = "it is empty", false;
        return *text = *it->second, true;
    };
    std::vector<std::string> problems;
    const bool ok = checkDataSet(fromMade, out, problems);
    for (const std::string& p : problems) tool().fail(p);
    return ok;
}

// Makes the data set into `out` (made by the write when missing), its summary in *summary.
int generate(const std::string& assets, const std::string& out, std::string* summary) {
    const std::string cfg = std::to_string(kLevels) + "," + std::to_string(kDailyMaps) + "\n";
    Outputs outputs = {
        {out + "cfg.csv", cfg}, {out + "tower.csv", towerCsv()}, {out + "upgrade.csv", upgradeCsv()}};
    for (const char* lang : {"english.csv", "chinese.csv", "chinese_cnt.csv"})
        if (!copyTable(assets + "lang/" + lang, out + lang, &outputs)) return toolcommand::kFailed;
    if (!generateMaps(assets, out, &outputs, summary) || !passesCheck(out, outputs))
        return toolcommand::kFailed;
    // The write clears what a killed run (a cancelled build) left in `out` first.
    return toolcommand::writeOutputs(tool(), outputs) ? toolcommand::kDone : toolcommand::kFailed;
}

// Checks the data folder named `folder`; one that is not there is named as given. Once it
// passes, `summary` (what a run made there) is said before the folder's own line.
int check(const std::string& folder, const std::string& summary = "") {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return tool().cannotRead(folder, std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return tool().cannotRead(folder, "it is not a folder");
    std::vector<std::string> problems;
    const bool ok = checkDataFolder(withSlash(folder), problems);
    for (const std::string& p : problems) tool().fail(p);
    if (ok) {
        std::fputs(summary.c_str(), stdout);
        tool().say(ge2d::quotedEscaped(folder) + " is a complete data set");
    }
    return ok ? toolcommand::kDone : toolcommand::kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const toolcommand::Tool& gamedata = tool();
    enum { kGenerate, kCheck };
    size_t command = kGenerate;
    int status = gamedata.command(argc, argv, {"generate", "check"}, &command);
    if (status != toolcommand::kGoOn) return status;
    toolcommand::Parsed args;
    if (command == kCheck) {
        status = gamedata.parse(argc, argv, 2, {}, {"DIR"}, &args);
        return status != toolcommand::kGoOn ? status : check(args.words[0]);
    }
    status = gamedata.parse(argc, argv, 2, {{"--assets", "DIR"}, {"--out", "DIR"}}, {}, &args);
    if (status != toolcommand::kGoOn) return status;
    for (const char* option : {"--assets", "--out"})
        if (!args.has(option)) return gamedata.usageError(std::string("generate needs ") + option);
    const std::string out = withSlash(args.get("--out"));
    std::string summary;
    if (generate(withSlash(args.get("--assets")), out, &summary) != toolcommand::kDone)
        return toolcommand::kFailed;
    return check(out, summary);
}
