// A damaged or unusable save or preference file, mended or set aside at start-up while the
// program is killed at each moment of its work on the file's folder (before and after each
// step on the file's name or a temporary beside it, each sync of them or of the folder, each
// line to the player): wherever it dies, the file's bytes are at its name or kept whole under a
// copy name (never nothing), a mend's name holds the file or its mend, a copy that exists has
// been told or is told by the next start, and the next start ends with the mend in place or
// the file set aside, its bytes kept once. A run that is not killed takes its steps in an order
// that keeps all this on the disk, not only in the page cache: each file synced before it is
// linked or renamed into place, the folder synced after. The same holds where the file system
// takes no hard link, and a copy of the bytes stands in for it.
//
// The moments are swept on start_files (tests/startfiles), which does what the game's start
// does to the files and nothing else; the game itself takes the same steps, and one kill of it
// (before it tells the player of the copy) is checked the same way.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <vector>

#include "core/files/AsideRecord.h"
#include "core/files/FileWrite.h"
#include "core/files/PreferenceStore.h"
#include "e2e/ProgramRun.h"
#include "e2e/StepStop.h"
#include "game/data/ProfileLayout.h"

namespace ge2d::test::e2e {
namespace {

const std::string kArgs = "--frames 5 --play 1 --ads none";

// Every occurrence of `what` in `text` as `with`.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// What a home holds, as a start finds it: each entry's path under the home (a temporary's
// random name as its prefix alone), its kind and a file's bytes, in order.
std::string homeState(const std::string& home) {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        std::string name = entry.path().lexically_relative(home).string();
        const size_t temp = name.find(ge2d::files::kTemporaryPrefix);
        if (temp != std::string::npos) name.resize(temp + std::strlen(ge2d::files::kTemporaryPrefix));
        const bool file = entry.is_regular_file();
        entries.push_back(name + (file ? " file " + readFile(entry.path().string()) : " other"));
    }
    std::sort(entries.begin(), entries.end());
    std::string state;
    for (const std::string& e : entries) state += e + '\0';
    return state;
}

std::string joined(const std::vector<std::string>& steps) {
    std::string all;
    for (const std::string& s : steps) all += "  " + s + "\n";
    return all;
}

struct Damaged {
    std::string label;   // the case's name, e.g. "AProfileMend"
    std::string folder;  // under the home, e.g. "data"
    std::string name;    // the file's name in it
    std::string bytes;   // what it holds
    std::string told;    // what its line says after the quoted path, e.g. "is damaged"
    // True for bytes that are its mend (or a later save of it); none for a file set aside whole.
    std::function<bool(const std::string&)> isMend;
    bool noLinks = false;  // every link refused, as on FAT
    mode_t mode = 0;       // given to the file when not 0
};

void PrintTo(const Damaged& d, std::ostream* out) {
    *out << d.label;
}

class MendKilled : public ProgramRun, public ::testing::WithParamInterface<Damaged> {
protected:
    struct Start {
        std::string home, folder, path, told;
        Watched watched;
    };

    // Kills start_files at each moment of its work in the file's folder, from the first, one
    // start a moment, to the end of the run of moments in which the keep is done by the steps
    // the killed start took (or the start's end); after each kill, checks what is on the disk
    // and starts again.
    void killAtEachMoment(const Damaged& d) {
        // What the next start said from each state a kill left, its home written "<HOME>": a
        // start from the same files is the same start (a kill before and after a sync or a
        // line leaves the same files), so each state is started from once.
        std::map<std::string, std::string> nextSaid;
        bool done = false;
        constexpr int kRun = 4;  // a keep's last two steps, each before and after, swept whole
        for (int moment = 1; moment <= 200 && !(done && (moment - 1) % kRun == 0); ++moment) {
            SCOPED_TRACE("killed at moment " + std::to_string(moment));
            const Start start = prepare(d, "home-" + std::to_string(moment));
            const StoppedRun killed = runStoppedAt(startFiles(), start.home, start.watched, moment);
            ASSERT_EQ(killed.error, "");
            const size_t keptBy = keepDoneBy(d, start, killed.steps);
            if (!killed.stopped) {
                ASSERT_EQ(killed.status, 0) << killed.output;
                ASSERT_NE(keptBy, 0u) << "the run ended before the keep was done:\n"
                                      << joined(killed.steps) << killed.output;
                done = true;
                break;
            }
            std::printf("killed %s\n", killed.step.c_str());
            const bool untouched = expectKept(d, start, killed);
            // A kill before anything reached the folder leaves it as the first one did: its
            // start is that one's again.
            if (!untouched || moment == 1) {
                const std::string state = homeState(start.home);
                auto said = nextSaid.find(state);
                if (said == nextSaid.end()) {
                    const RunResult next = runStarted(startFiles(), start.home, d.noLinks);
                    ASSERT_EQ(next.status, 0) << next.output;
                    expectDone(d, start);
                    said = nextSaid.emplace(state, replaced(next.output, start.home, "<HOME>")).first;
                }
                expectTold(d, start, replaced(killed.output, start.home, "<HOME>") + said->second);
            }
            if (keptBy != 0) {
                EXPECT_GT(keptBy, 4u) << "too few steps for a keep:\n" << joined(killed.steps);
                done = true;
            }
        }
        ASSERT_TRUE(done) << "no kill came after the keep in 200 moments";
    }

    // The game itself: a start that is not killed takes the keep's steps as start_files does,
    // and a start killed at the moment the player would be told of the copy leaves the file
    // kept, which the next start of the game tells and finishes.
    void checkTheGame(const Damaged& d) {
        const Start files = prepare(d, "home-files");
        const std::vector<std::string> filesSteps = wholeStart(d, files, startFiles());
        const Start game = prepare(d, "home-game");
        const std::vector<std::string> gameSteps = wholeStart(d, game, theGame(kArgs));
        const size_t filesKept = keepDoneBy(d, files, filesSteps);
        const size_t gameKept = keepDoneBy(d, game, gameSteps);
        EXPECT_EQ(comparableSteps({gameSteps.begin(), gameSteps.begin() + long(gameKept)}, game.home,
                                  ge2d::files::kTemporaryPrefix),
                  comparableSteps({filesSteps.begin(), filesSteps.begin() + long(filesKept)}, files.home,
                                  ge2d::files::kTemporaryPrefix))
            << "the game's keep and start_files' differ";

        SCOPED_TRACE("the game killed before it tells");
        const Start start = prepare(d, "home-game-killed");
        const std::string moment = "before tell " + start.told;
        const StoppedRun killed =
            runStoppedWhen(theGame(kArgs), start.home, start.watched,
                           [&moment](const std::string& m, int) { return m.rfind(moment, 0) == 0; });
        ASSERT_EQ(killed.error, "");
        ASSERT_TRUE(killed.stopped) << "the game never told the copy:\n"
                                    << joined(killed.steps) << killed.output;
        EXPECT_FALSE(expectKept(d, start, killed)) << "nothing was done before the player is told";
        const RunResult next = runStarted(theGame(kArgs), start.home, d.noLinks);
        ASSERT_EQ(next.status, 0) << next.output;
        expectDone(d, start);
        expectTold(d, start, replaced(killed.output + next.output, start.home, "<HOME>"));
    }

    // A home with the file in it.
    Start prepare(const Damaged& d, const std::string& name) {
        Start s;
        s.home = dir + name;
        s.folder = s.home + "/" + d.folder;
        s.path = s.folder + "/" + d.name;
        s.told = "kolva: \"" + s.path + "\" " + d.told;
        s.watched = Watched{
            s.folder,
            {s.path, s.folder + "/" + ge2d::files::kTemporaryPrefix, ge2d::files::asideRecordName(s.path)},
            d.noLinks};
        ::mkdir(s.home.c_str(), 0700);
        for (const char* f : {"data", "config", "cache"}) ::mkdir((s.home + "/" + f).c_str(), 0700);
        std::ofstream(s.path, std::ios::binary) << d.bytes;
        if (d.mode != 0) {
            EXPECT_EQ(::chmod(s.path.c_str(), d.mode), 0);
        }
        return s;
    }

    // After a kill: the file's bytes at its name or kept whole under a copy name (never
    // nothing), a mend's name holding the file or its mend. True when the kill came before
    // anything reached the folder.
    bool expectKept(const Damaged& d, const Start& start, const StoppedRun& killed) {
        const std::vector<std::string> kept = filesStartingWith(start.folder, d.name + ".bad");
        const bool atItsName = fileExists(start.path) && readFile(start.path) == d.bytes;
        if (d.isMend) {
            EXPECT_TRUE(fileExists(start.path)) << "nothing at its name after a kill " << killed.step;
            EXPECT_TRUE(atItsName || d.isMend(readFile(start.path)))
                << "a kill " << killed.step << " left neither the damaged file nor its mend";
        }
        EXPECT_TRUE(atItsName || !kept.empty()) << "the bytes are lost after a kill " << killed.step;
        for (const std::string& copy : kept)
            EXPECT_EQ(readFile(start.folder + "/" + copy), d.bytes)
                << copy << " after a kill " << killed.step;
        return atItsName && kept.empty() &&
               filesStartingWith(start.folder, ge2d::files::kTemporaryPrefix).empty();
    }

    // A copy that exists has been told by the killed start or by the next one: `output` is what
    // both said, the home written "<HOME>".
    void expectTold(const Damaged& d, const Start& start, const std::string& output) {
        if (filesStartingWith(start.folder, d.name + ".bad").empty()) return;
        EXPECT_GE(count(output, replaced(start.told, start.home, "<HOME>")), 1u)
            << "a copy was kept and never told:\n"
            << output;
    }

    // A start that is not killed: it keeps the file once, tells it once, and takes the keep's
    // steps in the order that puts each on the disk. Its steps.
    std::vector<std::string> wholeStart(const Damaged& d, const Start& start, const Started& run) {
        SCOPED_TRACE("a whole start of " + run.program);
        const StoppedRun whole = runTraced(run, start.home, start.watched);
        EXPECT_EQ(whole.error, "");
        EXPECT_FALSE(whole.stopped);
        EXPECT_EQ(whole.status, 0) << whole.output;
        expectDone(d, start);
        EXPECT_EQ(count(whole.output, start.told), 1u) << whole.output;
        EXPECT_NE(keepDoneBy(d, start, whole.steps), 0u)
            << "the keep's steps are not all there in an order that puts each on the disk:\n"
            << joined(whole.steps);
        return whole.steps;
    }

    // After a whole start: the mend in its place, or the file gone from its name; the bytes
    // kept once; no temporary left.
    void expectDone(const Damaged& d, const Start& start) {
        if (d.isMend) {
            EXPECT_TRUE(d.isMend(readFile(start.path))) << "no mend at its name:\n" << readFile(start.path);
        } else {
            EXPECT_FALSE(fileExists(start.path) && readFile(start.path) == d.bytes) << "still at its name";
        }
        const std::vector<std::string> kept = filesStartingWith(start.folder, d.name + ".bad");
        ASSERT_EQ(kept.size(), 1u) << "the bytes are kept once";
        EXPECT_EQ(readFile(start.folder + "/" + kept[0]), d.bytes);
        EXPECT_TRUE(filesStartingWith(start.folder, ge2d::files::kTemporaryPrefix).empty())
            << "an unfinished mend left";
        EXPECT_FALSE(fileExists(ge2d::files::asideRecordName(start.path)))
            << "the record of a finished set-aside left";
    }

    // Each step of a keep is on the disk before the next relies on it: a mend's temporary is
    // synced, and the set-aside's record placed and synced, before the damaged file is linked
    // to its copy name, the folder after that link and before the player is told, the record
    // made whole again told (synced before the player is told, named after), and the folder
    // again after the mend is renamed into place; a
    // set-aside's folder is synced after the link and after the file leaves its name, each
    // before anything else changes in the folder; the record goes last. Answers how many of
    // `steps` it takes to see them all so, or 0 when they are not all there.
    size_t keepDoneBy(const Damaged& d, const Start& start, const std::vector<std::string>& steps) {
        const std::string temp = start.folder + "/" + ge2d::files::kTemporaryPrefix;
        const auto is = [](const std::string& call, const std::string& first) {
            return [call, first](const std::string& step) {
                return step.rfind(call, 0) == 0 && step.find(" " + first) != std::string::npos;
            };
        };
        const auto syncOf = [](const std::string& what) {
            return [what](const std::string& step) {
                return (step.rfind("fsync ", 0) == 0 || step.rfind("fdatasync ", 0) == 0) &&
                       step.substr(step.find(' ') + 1).rfind(what, 0) == 0;
            };
        };
        const std::string folder = start.folder;
        const auto folderSync = [folder](const std::string& step) {
            return step == "fsync " + folder || step == "fdatasync " + folder;
        };
        const std::string copyName = start.path + ".bad";
        // The copy that stands in for a link takes its name by a rename.
        const auto copied = [copyName](const std::string& step) {
            return step.rfind("rename", 0) == 0 && step.size() > copyName.size() &&
                   step.compare(step.size() - copyName.size() - 1, std::string::npos, " " + copyName) == 0;
        };
        const std::string told = "tell " + start.told;
        const auto tell = [told](const std::string& step) { return step.rfind(told, 0) == 0; };
        // A sync or the line to the player must come before the next change in the folder.
        const auto isChange = [](const std::string& step) {
            return step.rfind("fsync ", 0) != 0 && step.rfind("fdatasync ", 0) != 0 &&
                   step.rfind("tell ", 0) != 0;
        };
        struct Next {
            std::function<bool(const std::string&)> matches;
            bool beforeAnyChange;
        };
        // The set-aside's record first: its temporary synced, named, the folder synced; made
        // again told (its temporary synced before the player is told, named after, the folder
        // synced); removed last, the folder synced.
        const std::string record = ge2d::files::asideRecordName(start.path);
        const auto toldRecord = [record](const std::string& step) {
            return step.rfind("rename", 0) == 0 && step.size() > record.size() &&
                   step.compare(step.size() - record.size() - 1, std::string::npos, " " + record) == 0;
        };
        std::vector<Next> order;
        if (d.isMend) order.push_back({syncOf(temp), false});
        for (const Next& next :
             std::vector<Next>{{syncOf(temp), false}, {is("rename", temp), true}, {folderSync, true}})
            order.push_back(next);
        if (d.noLinks)
            order.insert(order.end(), {{syncOf(temp), false}, {copied, true}, {folderSync, true}});
        else
            order.insert(order.end(), {{is("link", start.path), true}, {folderSync, true}});
        order.insert(order.end(),
                     {{syncOf(temp), false}, {tell, true}, {toldRecord, true}, {folderSync, true}});
        if (d.isMend)
            order.insert(order.end(), {{is("rename", temp), true}, {folderSync, true}});
        else
            order.insert(order.end(), {{is("unlink", start.path), true}, {folderSync, true}});
        order.insert(order.end(), {{is("unlink", record), true}, {folderSync, true}});
        size_t at = 0;
        for (const Next& next : order) {
            while (at < steps.size() && !next.matches(steps[at])) {
                if (next.beforeAnyChange && isChange(steps[at])) return 0;
                ++at;
            }
            if (at == steps.size()) return 0;
            ++at;
        }
        return at;
    }
};

// A profile some way into play whose ticket cap reads 61: its mend holds 5, the rest kept.
std::string profileWithCap(int cap) {
    std::string bytes(259, '\0');
    for (int level = 1; level <= 3; ++level) bytes[size_t(profile::kLevelStateBase + level)] = 4;
    bytes[profile::kLevelStateBase + 4] = 1;
    bytes[profile::kTickets] = 5;  // full: the start spends and grants none
    bytes[profile::kTicketCap] = static_cast<char>(cap);
    bytes[profile::kCoins] = 100;
    return bytes;
}

// A preference file cut right after a line end: its mend is a whole file that keeps both
// values, the advertising id among them (later saves add to it).
bool isPreferenceMend(const std::string& text) {
    PreferenceStore::Items items;
    PreferenceStore::Ending ending{};
    if (PreferenceStore::decode(text, &items, &ending) != 0 || ending != PreferenceStore::Ending::Whole)
        return false;
    const auto kept = items.find("kept-key");
    const auto id = items.find("kWQSDKAdvertisingID");
    return kept != items.end() && kept->second == PreferenceStore::Item(int32_t(7)) && id != items.end() &&
           id->second == PreferenceStore::Item(std::string("3F2504E0"));
}

// Mended files; files set aside whole, play going on from start values (a preference file of
// a newer version, an empty profile, a damaged saved run); and, where the file system takes
// no hard link (FAT, exFAT), a copy of the damaged bytes in the link's place: whole under its
// name before the file is replaced or leaves its own, a read-only file's among them.
std::vector<Damaged> damagedFiles() {
    const std::string mend = profileWithCap(5);
    const auto isProfileMend = [mend](const std::string& b) { return b == mend; };
    return {
        {"AProfileMend", "data", "kolva.data", profileWithCap(61), "is damaged", isProfileMend},
        {"PreferencesMend", "config", "preferences",
         "kolva-preferences 2\ni kept-key 7\ns kWQSDKAdvertisingID 3F2504E0\n", "is damaged",
         isPreferenceMend},
        {"ANewerPreferenceFileSetAside", "config", "preferences", "kolva-preferences 3\ni a 1\nend 1\n",
         "was written by a newer version", nullptr},
        {"AnEmptyProfileSetAside", "data", "kolva.data", "", "is damaged", nullptr},
        {"AProfileMendWhereNoLinkIsTaken", "data", "kolva.data", profileWithCap(61), "is damaged",
         isProfileMend, true},
        {"AnEmptyProfileSetAsideWhereNoLinkIsTaken", "data", "kolva.data", "", "is damaged", nullptr, true},
        // Its copy takes its mode only once whole: a kill before leaves a temporary the next
        // start removes.
        {"AReadOnlyProfileMendWhereNoLinkIsTaken", "data", "kolva.data", profileWithCap(61), "is damaged",
         isProfileMend, true, 0444},
        {"ADamagedRunSetAside", "data", "kolva4.data", "not a saved run", "is damaged", nullptr},
    };
}

TEST_P(MendKilled, AtEachMomentOfTheStartsWorkOnTheFiles) {
    killAtEachMoment(GetParam());
}

TEST_P(MendKilled, TheGameTakesTheSameStepsAndOneKill) {
    checkTheGame(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Moments, MendKilled, ::testing::ValuesIn(damagedFiles()),
                         [](const ::testing::TestParamInfo<Damaged>& info) { return info.param.label; });

}  // namespace
}  // namespace ge2d::test::e2e
