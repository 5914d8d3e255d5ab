// A damaged profile and a damaged preference file, mended at start-up while the program is
// killed before each step it takes on the file's name or on a temporary file beside it: wherever it dies, the
// file's name holds the damaged bytes or their mend (never nothing), every copy kept aside is whole, and the
// next start ends with the mend in place, the damaged bytes kept once, and the damage told.

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include "core/files/PreferenceStore.h"
#include "e2e/ProgramRun.h"
#include "e2e/StepStop.h"
#include "game/data/ProfileLayout.h"

namespace ge2d::test::e2e {
namespace {

const std::string kArgs = "--frames 5 --play 1 --ads none";

// The files of a folder whose names begin with `prefix`.
std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
        }
        ::closedir(dir);
    }
    return names;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Damaged {
    std::string folder;  // under the home, e.g. "data"
    std::string name;    // the file's name in it
    std::string bytes;   // what it holds
    // True for bytes that are its mend (or a later save of it).
    std::function<bool(const std::string&)> isMend;
};

class MendKilled : public ProgramRun {
protected:
    // Kills a start at each step in the damaged file's folder, one start a step, until a start
    // gets past the mend; after each, checks what is on the disk and starts again.
    void killAtEachStep(const Damaged& d) {
        int mendedAt = 0;
        for (int step = 1; step <= 60 && mendedAt == 0; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step));
            const std::string home = dir + "home-" + std::to_string(step);
            const std::string folder = home + "/" + d.folder + "/";
            const std::string path = folder + d.name;
            ::mkdir(home.c_str(), 0700);
            for (const char* f : {"data", "config", "cache"}) ::mkdir((home + "/" + f).c_str(), 0700);
            std::ofstream(path, std::ios::binary) << d.bytes;

            // The steps on the file's name and on the temporary files beside it.
            const StoppedRun killed = runStoppedAt(kArgs, home, {path, folder + ".tmp-"}, step);
            ASSERT_EQ(killed.error, "") << "the program could not be traced";
            if (!killed.stopped) {
                // Fewer steps than that: the whole run, which mends.
                ASSERT_EQ(killed.status, 0) << killed.output;
                EXPECT_TRUE(d.isMend(readFile(path))) << "a whole run left no mend:\n" << killed.output;
                mendedAt = step;
                break;
            }
            std::printf("killed before %s\n", killed.step.c_str());
            const std::string left = readFile(path);
            EXPECT_TRUE(fileExists(path)) << "nothing at " << path << " after a kill at " << killed.step;
            EXPECT_TRUE(left == d.bytes || d.isMend(left))
                << "a kill at " << killed.step << " left neither the damaged file nor its mend:\n"
                << left;
            for (const std::string& kept : filesStartingWith(folder, d.name + ".bad"))
                EXPECT_EQ(readFile(folder + kept), d.bytes) << kept << " after a kill at " << killed.step;
            if (d.isMend(left) && !filesStartingWith(folder, d.name + ".bad").empty()) mendedAt = step;
            // A kill before anything of the mend reached the folder leaves it as the first
            // one did: its start is that one's again.
            const bool untouched = left == d.bytes && filesStartingWith(folder, d.name + ".bad").empty() &&
                                   filesStartingWith(folder, ".tmp-").empty();
            if (untouched && step > 1) continue;

            const RunResult next = runProgram(kArgs, home);
            ASSERT_EQ(next.status, 0) << next.output;
            EXPECT_TRUE(d.isMend(readFile(path)))
                << "the start after a kill at " << killed.step << " left no mend:\n"
                << readFile(path) << "\n"
                << next.output;
            const std::vector<std::string> kept = filesStartingWith(folder, d.name + ".bad");
            ASSERT_EQ(kept.size(), 1u) << "the damaged bytes are kept once";
            EXPECT_EQ(readFile(folder + kept[0]), d.bytes);
            EXPECT_GE(count(killed.output + next.output, "kolva: \"" + path + "\" is damaged"), 1u)
                << "the damage was never told:\n"
                << killed.output << next.output;
            EXPECT_TRUE(filesStartingWith(folder, ".tmp-").empty()) << "an unfinished mend left behind";
        }
        EXPECT_GT(mendedAt, 2) << "no start got past a mend of three steps";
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

TEST_F(MendKilled, AProfileAtEachStepOfItsMend) {
    const std::string mend = profileWithCap(5);
    killAtEachStep(
        {"data", "kolva.data", profileWithCap(61), [mend](const std::string& b) { return b == mend; }});
}

// A preference file cut right after a line end: its mend is a whole file that keeps both
// values, the advertising id among them (later saves add to it).
TEST_F(MendKilled, PreferencesAtEachStepOfTheirMend) {
    const auto isMend = [](const std::string& text) {
        PreferenceStore::Items items;
        PreferenceStore::Ending ending{};
        if (PreferenceStore::decode(text, &items, &ending) != 0 || ending != PreferenceStore::Ending::Whole)
            return false;
        const auto kept = items.find("kept-key");
        const auto id = items.find("kWQSDKAdvertisingID");
        return kept != items.end() && kept->second == PreferenceStore::Item(int32_t(7)) &&
               id != items.end() && id->second == PreferenceStore::Item(std::string("3F2504E0"));
    };
    killAtEachStep({"config", "preferences",
                    "kolva-preferences 2\ni kept-key 7\ns kWQSDKAdvertisingID 3F2504E0\n", isMend});
}

}  // namespace
}  // namespace ge2d::test::e2e
