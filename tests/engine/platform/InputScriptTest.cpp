#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/InputScript.h"
#include "support/ForeignEntries.h"
#include "support/TestEnv.h"

namespace ge2d::platform {
namespace {

using Kind = InputAction::Kind;
using namespace std::string_literals;

// Plays a script to its end: one entry per frame with the actions of that frame.
std::vector<std::vector<InputAction>> play(const std::string& text) {
    InputScript script;
    std::string error;
    EXPECT_TRUE(script.parse(text, &error)) << error;
    InputScriptPlayer player(script.getSteps());
    std::vector<std::vector<InputAction>> frames;
    while (!player.isFinished() && frames.size() < 1000) {
        frames.emplace_back();
        player.tick(&frames.back());
    }
    return frames;
}

TEST(InputScriptParsing, CommandsBecomeActionsInDesignUnits) {
    auto frames = play(
        "# a comment line\n"
        "\n"
        "down 10 20   # trailing comment\n"
        "move 11.5 -2\n"
        "up 12 22\r\n"
        "\tkey back\n"
        "background\n"
        "foreground\n"
        "accel 0.1 0.2 0.3\n"
        "text hello  world \n"
        "screenshot out/shot.png\n"
        "interrupt begin\n"
        "interrupt end\n"
        "layout out/menu\n");
    ASSERT_EQ(frames.size(), 1u);
    const auto& a = frames[0];
    ASSERT_EQ(a.size(), 14u);
    EXPECT_EQ(a[0].kind, Kind::TOUCH_BEGIN);
    EXPECT_TRUE(a[0].inDesignUnits);
    EXPECT_EQ(a[0].touchId, InputScript::kScriptTouchId);
    EXPECT_EQ(a[0].x, 10.0f);
    EXPECT_EQ(a[0].y, 20.0f);
    EXPECT_EQ(a[1].kind, Kind::TOUCH_MOVE);
    EXPECT_EQ(a[1].x, 11.5f);
    EXPECT_EQ(a[1].y, -2.0f);
    EXPECT_EQ(a[2].kind, Kind::TOUCH_END);
    EXPECT_EQ(a[3].kind, Kind::KEY_BACK);
    EXPECT_TRUE(a[3].pressed);
    EXPECT_EQ(a[4].kind, Kind::KEY_BACK);
    EXPECT_FALSE(a[4].pressed);
    EXPECT_EQ(a[5].kind, Kind::ENTER_BACKGROUND);
    EXPECT_EQ(a[6].kind, Kind::ENTER_FOREGROUND);
    EXPECT_EQ(a[7].kind, Kind::ACCELERATION);
    EXPECT_FLOAT_EQ(a[7].z, 0.3f);
    EXPECT_EQ(a[8].kind, Kind::TEXT_INSERT);
    EXPECT_EQ(a[8].text, "hello  world");
    EXPECT_EQ(a[9].kind, Kind::SCREENSHOT);
    EXPECT_EQ(a[9].text, "out/shot.png");
    EXPECT_EQ(a[10].kind, Kind::INTERRUPT_BEGIN);
    EXPECT_EQ(a[11].kind, Kind::INTERRUPT_END);
    EXPECT_EQ(a[12].kind, Kind::LAYOUT);
    EXPECT_EQ(a[12].text, "out/menu");
    // The end of a script ends the run.
    EXPECT_EQ(a[13].kind, Kind::QUIT);
}

TEST(InputScriptParsing, MalformedLinesNameTheirLine) {
    struct Case {
        std::string script;
        const char* error;
    } cases[] = {
        {"wait 1\njump 3 4\n", "line 2: unknown command \"jump\""},
        {"down 1\n", "line 1: down takes 2 arguments, got 1"},
        {"\n\ndown 1 2 3\n", "line 3: down takes 2 arguments, got 3"},
        {"down x 2\n", "line 1: bad coordinate \"x\" (a number from -16384 to 16384)"},
        {"down 1 2e\n", "line 1: bad coordinate \"2e\" (a number from -16384 to 16384)"},
        {"down nan 2\n", "line 1: bad coordinate \"nan\" (a number from -16384 to 16384)"},
        {"down 1e9 2\n", "line 1: bad coordinate \"1e9\" (a number from -16384 to 16384)"},
        {"tap 16384 -16384.5\n", "line 1: bad coordinate \"-16384.5\" (a number from -16384 to 16384)"},
        {"drag 0 0 99999 0\n", "line 1: bad coordinate \"99999\" (a number from -16384 to 16384)"},
        {"accel 0 -1 16.5\n", "line 1: bad acceleration \"16.5\" (a number from -16 to 16)"},
        {"wait -1\n", "line 1: bad frame count \"-1\" (a whole number from 0 to 216000)"},
        {"wait 2.5\n", "line 1: bad frame count \"2.5\" (a whole number from 0 to 216000)"},
        // An hour at 60 frames a second is the longest wait; ten million frames were 46 hours.
        {"wait 216001\n", "line 1: bad frame count \"216001\" (a whole number from 0 to 216000)"},
        {"wait 10000000\n", "line 1: bad frame count \"10000000\" (a whole number from 0 to 216000)"},
        {"wait\n", "line 1: wait takes 1 argument, got 0"},
        {"move 1 2\n", "line 1: move without a finger down"},
        {"up 1 2\n", "line 1: up without a finger down"},
        {"cancel\n", "line 1: cancel without a finger down"},
        {"down 1 2\ndown 3 4\n", "line 2: down while a finger is already down"},
        {"down 1 2\ntap 3 4\n", "line 2: tap while a finger is already down"},
        {"down 1 2\ndrag 1 2 3 4\n", "line 2: drag while a finger is already down"},
        {"drag 1 2 3\n", "line 1: drag takes 4 or 5 arguments, got 3"},
        {"drag 1 2 3 4 0\n", "line 1: bad frame count \"0\" (a whole number from 1 to 3600)"},
        {"drag 1 2 3 4 3601\n", "line 1: bad frame count \"3601\" (a whole number from 1 to 3600)"},
        {"key home\n", "line 1: unknown key \"home\" (only \"back\" or \"return\")"},
        {"text\n", "line 1: text needs the text to type"},
        {"screenshot\n", "line 1: screenshot takes 1 argument, got 0"},
        {"layout a b\n", "line 1: layout takes 1 argument, got 2"},
        {"quit now\n", "line 1: quit takes 0 arguments, got 1"},
        // A control byte anywhere in a line is refused, shown escaped: a NUL used to end a
        // number ("wait 1\0x" waited a frame) or a file name early.
        {"wait 1\0x\n"s, "line 1: control byte \\x00 in the line (only spaces and tabs separate words)"},
        {"wait 1\nscreenshot a.png\0.txt\n"s,
         "line 2: control byte \\x00 in the line (only spaces and tabs separate words)"},
        {"# a comment \x01\n",
         "line 1: control byte \\x01 in the line (only spaces and tabs separate words)"},
        {"text a\rb\n", "line 1: control byte \\x0d in the line (only spaces and tabs separate words)"},
        {"tap 1\v2\n", "line 1: control byte \\x0b in the line (only spaces and tabs separate words)"},
        {"quit\x7f\n", "line 1: control byte \\x7f in the line (only spaces and tabs separate words)"},
        // Raw bytes never reach the terminal.
        {"\x1b[2Jwipe\n", "line 1: control byte \\x1b in the line (only spaces and tabs separate words)"},
        {"key \xff\\\n", "line 1: unknown key \"\\xff\\x5c\" (only \"back\" or \"return\")"},
        {"down \x07 2\n", "line 1: control byte \\x07 in the line (only spaces and tabs separate words)"},
        // 20 bytes used to expand to a million steps, and 72 MB, before a later line refused them.
        {"drag 0 0 1 1 9999999\nfly\n",
         "line 1: bad frame count \"9999999\" (a whole number from 1 to 3600)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.parse(c.script, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(script.getSteps().empty());
    }
    // The limits themselves pass.
    InputScript script;
    std::string error;
    EXPECT_TRUE(script.parse("wait 216000\ntap 16384 -16384\naccel -16 16 0\r\n", &error)) << error;
}

// A refused word is quoted by its first 40 bytes and its length: a word of megabytes
// used to come back whole in the error, and so on standard error.
TEST(InputScriptParsing, ALongRefusedWordIsQuotedByItsFirstBytes) {
    struct Case {
        const char* before;  // the line up to the word
        std::string word;
        std::string error;  // before the quoted word, and after it
        std::string after;
    } cases[] = {
        {"", std::string(1 << 20, 'x'), "line 1: unknown command ", ""},
        {"tap 1 ", std::string(1 << 20, '9'), "line 1: bad coordinate ", " (a number from -16384 to 16384)"},
        {"accel 0 0 ", std::string(1 << 20, '1'), "line 1: bad acceleration ", " (a number from -16 to 16)"},
        {"wait ", std::string(1 << 20, '7'), "line 1: bad frame count ",
         " (a whole number from 0 to 216000)"},
        {"key ", std::string(1 << 20, 'k'), "line 1: unknown key ", " (only \"back\" or \"return\")"},
        {"interrupt ", std::string(1 << 20, 'i'), "line 1: interrupt takes \"begin\" or \"end\", got ", ""},
        {"screenshot ", std::string(1 << 20, 's'), "line 1: screenshot file ", " is longer than 4096 bytes"},
        {"layout ", std::string(4097, 'l'), "line 1: layout file ", " is longer than 4096 bytes"},
        // The bounds: 40 bytes are quoted whole, 41 cut; a byte shown escaped is still one.
        {"", std::string(40, 'y'), "line 1: unknown command ", ""},
        {"", std::string(41, 'y'), "line 1: unknown command ", ""},
        {"", std::string(41, '\xe4'), "line 1: unknown command ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + "<" + std::to_string(c.word.size()) + " bytes>");
        std::string shown;
        for (size_t i = 0; i < std::min<size_t>(c.word.size(), 40); ++i)
            shown += c.word[i] == '\xe4' ? "\\xe4" : std::string(1, c.word[i]);
        const std::string quote =
            "\"" + shown + "\"" +
            (c.word.size() > 40 ? "... (" + std::to_string(c.word.size()) + " bytes)" : "");
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.parse(c.before + c.word + "\n", &error));
        if (error.size() > 300) {
            ADD_FAILURE() << "an error of " << error.size() << " bytes: " << error.substr(0, 100) << "...";
            continue;
        }
        EXPECT_EQ(error, c.error + quote + c.after);
    }
}

TEST(InputScriptParsing, LoadNamesTheFile) {
    const std::string dir = test::scratchDir();
    const std::string overSize((16 << 20) + 1, '#');  // one byte over the size limit, all comment
    struct Case {
        const char* name;
        const char* file;  // under the scratch folder; "" the folder itself
        std::string bytes;
        bool write;
        std::string error;  // after the path; "" loaded
        bool badContent;    // refused for what it holds (a usage error), not unreadable
        size_t steps;
    } cases[] = {
        {"a bad line", "bad.txt", "wait 1\nwait 1\nfly\n", true, " line 3: unknown command \"fly\"", true, 0},
        // Refused from its size before a byte is read: a script that cannot be read (a failed
        // run), as a pipe is; it was a usage error.
        {"one byte over the size", "huge.txt", overSize, true, " is larger than 16 MiB", false, 0},
        {"missing", "missing.txt", "", false, " (No such file or directory)", false, 0},
        // A folder opens as a stream that reads nothing: it used to run as an empty script.
        {"a folder", "", "", false, " is a folder, not a script", false, 0},
        // Copying no characters used to fail the read: "cannot read".
        {"empty", "empty.txt", "", true, "", false, 0},
        {"comments only", "comments.txt", "# nothing to do\n\n", true, "", false, 0},
        {"two steps", "tap.txt", "tap 1 2\n", true, "", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + c.file;
        if (c.write) std::ofstream(path, std::ios::binary) << c.bytes;
        InputScript script;
        std::string error;
        bool badContent = !c.badContent;
        EXPECT_EQ(script.load(path, &error, &badContent), c.error.empty()) << error;
        EXPECT_EQ(badContent, c.badContent);
        EXPECT_EQ(script.getSteps().size(), c.steps);
        if (c.error.empty()) continue;
        const bool unread = std::string(c.name) == "missing";
        EXPECT_EQ(error, (unread ? "cannot read \"" + path + "\"" : "\"" + path + "\"") + c.error);
    }
}

// A file a screenshot or layout line names that could not be written (anything but a regular
// file at it) refuses the script before it plays: a screenshot renamed over a pipe or a device
// replaced it at the end of the run, and a layout record opened a pipe and waited on it. Not
// a usage error: the line is right, what is at its name is not.
TEST(InputScriptParsing, LoadRefusesAFileALineCannotWrite) {
    const std::string dir = test::scratchDir();
    const std::string path = dir + "script.txt";
    const struct {
        std::string line;
        const char* taken;  // the name under the scratch folder where the entry goes
    } rows[] = {
        {"screenshot " + dir + "shot.png", "shot.png"},
        {"layout " + dir + "screen", "screen.txt"},
        {"layout " + dir + "screen", "screen.png"},
        {"layout " + dir + "screen", "screen.bare.png"},
    };
    for (const auto& row : rows) {
        for (test::Foreign kind : test::foreignKinds()) {
            const test::ForeignEntry entry(kind, dir + row.taken);
            SCOPED_TRACE(row.line + ", " + entry.what() + " at " + row.taken);
            const std::string text = "wait 1\n" + row.line + "\nwait 1\n";
            std::ofstream(path, std::ios::binary) << text;
            InputScript script;
            std::string error;
            bool badContent = true;
            EXPECT_FALSE(script.load(path, &error, &badContent));
            EXPECT_FALSE(badContent);
            EXPECT_EQ(error, "\"" + path + "\" line 2: cannot write \"" + entry.path() + "\" (" +
                                 entry.refused() + ")");
            EXPECT_TRUE(script.getSteps().empty());
            EXPECT_EQ(entry.changed(), "");
            // The text alone names nothing on disk.
            EXPECT_TRUE(script.parse(text, &error)) << error;
        }
    }
    // A name in a folder that is not there, or in a file: written at the end of the run, it
    // failed the run after the whole of it was played.
    std::ofstream(dir + "afile") << "a file, not a folder";
    const struct {
        std::string line;
        std::string name;  // the first file of the line that cannot be written
        const char* why;
    } folders[] = {
        {"screenshot " + dir + "no/shot.png", dir + "no/shot.png", "No such file or directory"},
        {"layout " + dir + "no/screen", dir + "no/screen.txt", "No such file or directory"},
        {"screenshot " + dir + "afile/shot.png", dir + "afile/shot.png", "Not a directory"},
    };
    for (const auto& row : folders) {
        SCOPED_TRACE(row.line);
        std::ofstream(path, std::ios::binary) << "wait 1\n" + row.line + "\n";
        InputScript script;
        std::string error;
        bool badContent = true;
        EXPECT_FALSE(script.load(path, &error, &badContent));
        EXPECT_FALSE(badContent);
        EXPECT_EQ(error, "\"" + path + "\" line 2: cannot write \"" + row.name + "\" (" + row.why + ")");
    }
}

TEST(InputScriptParsing, ManyLinesAreBoundedToo) {
    std::string text;
    for (int i = 0; i < 1000001; ++i) text += "tap 1 1\n";  // two steps a line
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.parse(text, &error));
    EXPECT_EQ(error, "line 500001: the script grows beyond 1000000 steps");
    EXPECT_TRUE(script.getSteps().empty());
}

TEST(InputScriptParsing, TheWholeScriptIsCheckedBeforeAnyStepIsMade) {
    struct Case {
        const char* name;
        int drags;         // lines of "drag 1 2 3 4 3600", 7202 steps each
        const char* last;  // the line after them
        const char* error;
    } cases[] = {
        {"a bad last line", 138, "fly\n", "line 139: unknown command \"fly\""},
        {"drags beyond the steps", 139, "",
         "line 139: a drag of 3600 frames grows the script beyond 1000000 steps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (int i = 0; i < c.drags; ++i) text += "drag 1 2 3 4 3600\n";
        text += c.last;
        InputScript script;
        std::string error;
        EXPECT_FALSE(script.parse(text, &error));
        EXPECT_EQ(error, c.error);
        // Nothing was made of the lines before the refusal: no step, no memory held.
        EXPECT_EQ(script.getSteps().capacity(), 0u);
    }
    // The longest drag passes, made whole.
    InputScript script;
    std::string error;
    ASSERT_TRUE(script.parse("drag 1 2 3 4 3600\ntap 5 5\n", &error)) << error;
    EXPECT_EQ(script.getSteps().size(), 7202u + 2u);
}

TEST(InputScriptPlaying, WaitsCountFrames) {
    auto frames = play("tap 1 1\nwait 3\nkey back\nwait 0\nwait 1\nbackground\n");
    // Frame 0: the tap; frame 3: the key; frame 4: background and the final quit.
    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[0].size(), 2u);
    EXPECT_TRUE(frames[1].empty());
    EXPECT_TRUE(frames[2].empty());
    ASSERT_EQ(frames[3].size(), 2u);
    EXPECT_EQ(frames[3][0].kind, Kind::KEY_BACK);
    ASSERT_EQ(frames[4].size(), 2u);
    EXPECT_EQ(frames[4][0].kind, Kind::ENTER_BACKGROUND);
    EXPECT_EQ(frames[4][1].kind, Kind::QUIT);
}

TEST(InputScriptPlaying, DragMovesOnceAFrameInEqualSteps) {
    auto frames = play("drag 0 100 40 60 4\n");
    ASSERT_EQ(frames.size(), 5u);
    ASSERT_EQ(frames[0].size(), 1u);
    EXPECT_EQ(frames[0][0].kind, Kind::TOUCH_BEGIN);
    const float xs[] = {10, 20, 30, 40}, ys[] = {90, 80, 70, 60};
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i][0].kind, Kind::TOUCH_MOVE);
        EXPECT_FLOAT_EQ(frames[i][0].x, xs[i - 1]);
        EXPECT_FLOAT_EQ(frames[i][0].y, ys[i - 1]);
    }
    ASSERT_EQ(frames[4].size(), 3u);
    EXPECT_EQ(frames[4][1].kind, Kind::TOUCH_END);
    EXPECT_EQ(frames[4][1].x, 40.0f);
    EXPECT_EQ(frames[4][2].kind, Kind::QUIT);
}

// Before each tick the player says whether that tick acts: exactly the frames with actions,
// the final quit included, whatever waits lie between them.
TEST(InputScriptPlaying, ItTellsAheadWhichTicksAct) {
    for (const char* text :
         {"tap 1 1\nwait 3\nkey back\nwait 0\nwait 1\nbackground\n", "wait 2\nwait 3\n",
          "drag 0 100 40 60 4\n", "wait 1\nscreenshot a.png\nquit\nwait 5\ntap 1 1\n", ""}) {
        SCOPED_TRACE(text);
        InputScript script;
        std::string error;
        ASSERT_TRUE(script.parse(text, &error)) << error;
        InputScriptPlayer player(script.getSteps());
        for (int frame = 0; !player.isFinished() && frame < 100; ++frame) {
            const bool told = player.actsNextTick();
            std::vector<InputAction> actions;
            player.tick(&actions);
            EXPECT_EQ(told, !actions.empty()) << "frame " << frame;
        }
        EXPECT_TRUE(player.isFinished());
        EXPECT_FALSE(player.actsNextTick()) << "nothing after the end";
    }
}

TEST(InputScriptPlaying, QuitEndsTheScriptEarly) {
    auto frames = play("quit\nwait 5\ntap 1 1\n");
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].size(), 1u);
    EXPECT_EQ(frames[0][0].kind, Kind::QUIT);
}

}  // namespace
}  // namespace ge2d::platform
