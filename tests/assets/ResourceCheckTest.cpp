// The resource check over the real build, and over a small made-up build with one fault at
// a time, which shows that each rule can fail.

#include <gtest/gtest.h>

#include <iostream>

#include "ResourceCheck.h"
#include "core/files/FileUtils.h"
#include "support/TestEnv.h"

namespace rescheck {
namespace {

// Gives each entry two leading spaces and a newline, so an empty list becomes an empty string. The
// tests below compare notes against this exact layout, so a change to it breaks them.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += "  " + l + "\n";
    return text;
}

// Each step feeds the next: the parsed manifest tells collectBuilt which sheets to read, and check
// compares both with the names taken from the game folder. The ASSERTs therefore stop the test at
// the first step that fails.
TEST(ResourceCheck, TheBuildHoldsEveryResourceTheGameAndTheManifestName) {
    const std::string manifestPath = std::string(GE_SOURCE_DIR) + "/assets/art/manifest.txt";
    const std::string manifestText = ge2d::test::readText(manifestPath);
    // An empty manifest stops the test too, since it would promise nothing to compare with.
    ASSERT_FALSE(manifestText.empty()) << "cannot read " << manifestPath;
    std::vector<Entry> manifest;
    std::string error;
    ASSERT_TRUE(parseManifest(manifestText, &manifest, &error)) << error;

    Built built;
    ASSERT_TRUE(collectBuilt(std::string(GE_BINARY_DIR) + "/bin", manifest, &built, &error)) << error;
    for (const char* sheet : {"common.plist", "english.plist", "chinese.plist", "cnt.plist"}) {
        // operator[] adds an empty map for a sheet that is absent, so a sheet never built and one
        // without frames both fail here.
        EXPECT_FALSE(built.sheets[sheet].empty()) << sheet << " was not built";
    }
    const Report report = check(manifest, sourceNames(std::string(GE_SOURCE_DIR) + "/game"), built);
    for (const std::string& n : report.notes) std::cout << "note: " << n << "\n";
    EXPECT_TRUE(report.failures.empty()) << joined(report.failures);
    // collectBuilt reads through FileUtils, so the shared instance is dropped before other tests
    // run in this process.
    ge2d::FileUtils::destroyInstance();
}

// A build that satisfies this manifest and these sources.
const char* const kManifest =
    "common.plist sheet - sheetpack\n"
    "english.plist sheet - sheetpack\n"
    "chinese.plist sheet - sheetpack\n"
    "cnt.plist sheet - sheetpack\n"
    "a.png common 4x4 a.svg\n"
    "b%d.png common 4x4 b.svg with=0-1\n"
    "%s%d.png common 2x2 c.svg with=x_|y_,0-1\n"
    "bar.png common 4x2 bar.svg plain\n"
    "word.png lang 8x4 word.svg\n"
    "logo.png loose 8x8 logo.svg lang=en\n"
    "1.mp3 sound - audio\n"
    "9.mp3 sound - newcomer\n"
    "shot.png runtime - game\n";

// The made-up build as plain data. A test changes manifest, sources, files or built first and
// calls run() afterwards, so each fault is a single edit to an otherwise passing set.
struct Fixture {
    std::vector<Entry> manifest;
    std::vector<SourceName> sources;
    // Names hasFile will answer yes to. 9.mp3 and shot.png are left out on purpose: the first must
    // give only notes, the second nothing at all.
    std::set<std::string> files{"common.plist", "english.plist", "chinese.plist",
                                "cnt.plist",    "logo.png",      "1.mp3"};
    Built built;

    Fixture() {
        std::string error;
        EXPECT_TRUE(parseManifest(kManifest, &manifest, &error)) << error;
        // The position of a name in this text matters: 9.mp3 stands on the third line, which is
        // why the expected note says game.cpp:3.
        sources = namesInText(
            "// \"commented.png\" is no name\n"
            "auto a = \"a.png\"; auto b = \"b%d.png\"; auto c = \"%s%d.png\";\n"
            "show(\"word.png\", \"logo.png\", \"shot.png\", \"1.mp3\", \"9.mp3\", 'x', \"log %s\");\n"
            "sheets(\"common.plist\", \"english.plist\", \"chinese.plist\", \"cnt.plist\");\n",
            "game.cpp");
        // Patterns appear here already expanded: b%d.png with 0-1 gives b0 and b1, and %s%d.png
        // with x_|y_ and 0-1 gives four names. bar.png is of one colour and still passes, being
        // marked plain in the manifest.
        built.sheets["common.plist"] = {{"a.png", {4, 4, false}},   {"b0.png", {4, 4, false}},
                                        {"b1.png", {4, 4, false}},  {"x_0.png", {2, 2, false}},
                                        {"x_1.png", {2, 2, false}}, {"y_0.png", {2, 2, false}},
                                        {"y_1.png", {2, 2, false}}, {"bar.png", {4, 2, true}}};
        // A lang entry has to be in all three of these sheets, at the manifest's size.
        for (const char* sheet : {"english.plist", "chinese.plist", "cnt.plist"}) {
            built.sheets[sheet] = {{"word.png", {8, 4, false}}};
        }
    }

    Report run() {
        // The lambda looks into files when it is called, so earlier erasures count. It holds this,
        // so the fixture must outlive the use of built.
        built.hasFile = [this](const std::string& name) { return files.count(name) != 0; };
        return check(manifest, sources, built);
    }
};

TEST(ResourceCheck, ASoundBuildPassesAndOnlyNotesWhatIsStillToCome) {
    Fixture f;
    // Three names on the second line, five on the third and four on the last. The commented name,
    // 'x' and "log %s" do not count.
    ASSERT_EQ(f.sources.size(), 12u);
    const Report report = f.run();
    EXPECT_TRUE(report.failures.empty()) << joined(report.failures);
    // 9.mp3's producer has made nothing yet; bar.png is in the manifest but no code loads it.
    EXPECT_EQ(joined(report.notes),
              "  9.mp3 (game.cpp:3): waits for its producer \"newcomer\"\n"
              "  9.mp3: waits for its producer \"newcomer\"\n"
              "  1 manifest names no code loads yet: bar.png\n");
}

TEST(ResourceCheck, EachFaultFailsTheCheckAndNamesItsResource) {
    struct Case {
        const char* fault;
        std::function<void(Fixture&)> make;
        const char* named;
    } cases[] = {
        {"the game names a file nobody built",
         [](Fixture& f) {
             f.sources.push_back({"missing.png", "game.cpp:9"});
         },
         "missing.png (game.cpp:9)"},
        {"a pattern without value lists",
         [](Fixture& f) {
             // No manifest entry has this pattern, so there are no values to expand %d with.
             f.sources.push_back({"c%d.png", "game.cpp:9"});
         },
         "c%d.png (game.cpp:9): a pattern without value lists"},
        {"one member of a pattern was not drawn",
         [](Fixture& f) { f.built.sheets["common.plist"].erase("b1.png"); },
         "b1.png: not a frame of common.plist"},
        {"a loose file was not built", [](Fixture& f) { f.files.erase("logo.png"); },
         "logo.png: in the manifest"},
        {"a frame is in two sheets",
         [](Fixture& f) {
             // The frame stays in common.plist as well, with the right size, so only the duplicate
             // is at fault.
             f.built.sheets["english.plist"]["a.png"] = {4, 4, false};
         },
         "a.png: a frame of two sheets"},
        {"a language frame misses one language",
         [](Fixture& f) { f.built.sheets["cnt.plist"].erase("word.png"); },
         "word.png: not a frame of cnt.plist"},
        {"a frame of the wrong size",
         [](Fixture& f) {
             f.built.sheets["common.plist"]["a.png"] = {5, 4, false};
         },
         "a.png in common.plist: 5x4, the manifest says 4x4"},
        {"a frame of one colour",
         [](Fixture& f) { f.built.sheets["common.plist"]["a.png"].oneColour = true; },
         "a.png in common.plist: its opaque pixels are all one colour"},
        {"a sound whose producer has landed is missing",
         [](Fixture& f) {
             std::string error;
             // Like 9.mp3, 2.mp3 is not among the files, but its producer is audio rather than
             // newcomer, so a failure is expected instead of a note.
             parseManifest("2.mp3 sound - audio\n", &f.manifest, &error);
         },
         "2.mp3: in the manifest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // A new fixture for each case keeps one fault from leaking into the next.
        Fixture f;
        c.make(f);
        const Report report = f.run();
        // Looks for a part of the text, so further failures caused by the same fault do not
        // matter.
        EXPECT_NE(joined(report.failures).find(c.named), std::string::npos) << joined(report.failures);
    }
}

TEST(ResourceCheck, OneColourMeansTheOpaquePixelsOrElseTheCoveredOnes) {
    struct Case {
        const char* what;
        // Four pixels of four bytes, row by row, with alpha last.
        std::vector<unsigned char> rgba;  // 2 x 2
        bool oneColour;
    } cases[] = {
        {"two opaque colours", {9, 9, 9, 255, 9, 9, 9, 255, 200, 9, 9, 255, 0, 0, 0, 0}, false},
        {"one opaque colour, a soft edge of another",
         {9, 9, 9, 255, 9, 9, 9, 255, 200, 9, 9, 90, 0, 0, 0, 0},
         true},
        {"shades within a few steps", {9, 9, 9, 255, 12, 9, 9, 255, 9, 14, 9, 255, 0, 0, 0, 0}, true},
        {"nothing opaque: the covered pixels decide",
         {9, 9, 9, 200, 200, 9, 9, 200, 0, 0, 0, 0, 0, 0, 0, 0},
         false},
        {"blank", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        // The stride is 8, two pixels of 4 bytes. Red 9 against 12 and green 9 against 14 still
        // count as one colour, while red 9 against 200 does not, unless the odd pixel is a soft
        // edge (alpha 90) beside opaque ones.
        EXPECT_EQ(isOneColour(c.rgba.data(), 2, 2, 8), c.oneColour) << c.what;
    }
}

}  // namespace
}  // namespace rescheck
