// The art tool on a one-drawing art folder: a word that a mark of the drawing runs into (a
// bar beside it, a highlight line over it, a sign on its line with less than twice the
// room), that closes up (a stroke of its own colour fills the gaps of its glyphs) or that
// stands out too little from its plate (all of it, or a part of it more than a tenth of the
// word lies on) fails the tool, naming the image, the word and the figures; the same word
// with room around it, open and dark enough, is drawn, in every language (the Chinese word
// dense, thickened as the tool thickens Chinese). Every word of a drawing with several is
// read, a word's drop under it as part of its ground. A Chinese word asked lighter in its
// language is drawn at the face's own weight. A manifest, word table or drawing it cannot use
// fails it with one line naming the file (and its line), writing nothing anywhere; a rasteriser
// run on each image leaves no descriptor of its own behind.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace {

// A plum plate with a word; the variant may add a mark near it or change the word's look.
const char* const kDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="48" viewBox="0 0 160 48">
  <style>
    .mark, .v-clear .mark { display: none } .v-bar .bar, .v-line .line, .v-sign .sign, .v-patch .patch { display: inline }
    .v-thick .word { stroke: #ffffff; stroke-width: 5px; stroke-linejoin: round }
    .v-pale .word { fill: #a89ad4 } .v-large .word, .v-patch .word { fill: #c9bfe6 }
  </style>
  <rect x="0" y="0" width="160" height="48" fill="#6b5b95"/>
  <rect class="mark patch" x="80" y="0" width="80" height="48" fill="#786aa4"/>
  <text class="word" x="80" y="33" text-anchor="middle" font-size="24" data-key="go" fill="#ffffff">GO</text>
  <rect class="mark bar" x="100" y="10" width="6" height="28" fill="#f5c542"/>
  <path class="mark line" d="M20 13 H140" stroke="#9a8cc8" stroke-width="3"/>
  <rect class="mark sign" x="44" y="14" width="8" height="20" fill="#f5c542"/>
</svg>
)";

struct ArtCase {
    const char* variant;
    int status;
    const char* err;  // on standard error
};

const ArtCase kArtCases[] = {
    {"clear", 0, ""},
    {"bar", 1, "frames/english/word.png (plate.svg): a mark ("},
    // A sign on the word's line: 9 points clear of GO, 6 of the wider Chinese word.
    {"sign", 1, "frames/chinese/word.png (plate.svg): a mark ("},
    {"line", 1, "frames/english/word.png (plate.svg): a mark ("},
    {"thick", 1, "words that close up:\n  frames/english/word.png (plate.svg): \"GO\" (go, 24 points) "},
    {"pale", 1, "words too pale:\n  frames/english/word.png (plate.svg): \"GO\" (go, 24 points) "},
    // 3.4:1 is enough from 24 points; on a patch of the plate under the word's right half,
    // hardly lighter (1.24:1, no mark), it comes to 2.75:1.
    {"large", 0, ""},
    {"patch", 1, "words too pale:\n  frames/english/word.png (plate.svg): \"GO\" (go, 24 points) "},
};

// Runs the tool on an art folder; its exit status, or -1 when it could not run.
int runArtGen(const std::string& art, const std::string& err) {
    const std::string tool = std::string(GE_BINARY_DIR) + "/bin/artgen";
    const std::string command = "'" + tool + "' --art '" + art + "' --out '" + art + "out' --fonts-conf '" +
                                GE_BINARY_DIR + "/art/fonts.conf' --latin-face " +
                                "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf --chinese-face " +
                                "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc --jobs 2 >/dev/null 2>'" +
                                err + "'";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Pixels of a PNG at least this light in every channel; -1 when it cannot be read.
long lightPixels(const std::string& path, int least) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return -1;
    image.format = PNG_FORMAT_RGB;
    std::string pixels(PNG_IMAGE_SIZE(image), '\0');
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return -1;
    long light = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        light += static_cast<unsigned char>(pixels[i]) >= least &&
                 static_cast<unsigned char>(pixels[i + 1]) >= least &&
                 static_cast<unsigned char>(pixels[i + 2]) >= least;
    }
    return light;
}

TEST(ArtGen, AChineseWordAskedLighterIsDrawnAtTheFacesWeight) {
    const std::string art = ge2d::test::scratchDir() + "light/";
    ::mkdir(art.c_str(), 0755);
    std::ofstream(art + "word.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="90" viewBox="0 0 120 90">
  <style>.w { display: none } .v-bold .bold, .v-light .light { display: inline }</style>
  <rect x="0" y="0" width="120" height="90" fill="#6b5b95"/>
  <text class="w bold" x="60" y="68" text-anchor="middle" font-size="60" data-key="map" fill="#ffffff">MAP</text>
  <text class="w light" x="60" y="68" text-anchor="middle" font-size="60" data-key="map"
        data-style-zht="font-weight:300" fill="#ffffff">MAP</text>
</svg>
)";
    std::ofstream(art + "words.txt") << "map|MAP|日|日\n";
    std::ofstream(art + "manifest.txt")
        << "bold.png lang 120x90 word.svg:bold\nlight.png lang 120x90 word.svg:light\n";
    const int status = runArtGen(art, art + "err.txt");
    ASSERT_NE(status, 127) << "the art tool is missing: build target artgen";
    ASSERT_EQ(status, 0) << ge2d::test::readText(art + "err.txt");
    // The lighter word's strokes take clearly less of the plate: not thickened.
    const long bold = lightPixels(art + "out/frames/cnt/bold.png", 200);
    const long light = lightPixels(art + "out/frames/cnt/light.png", 200);
    ASSERT_GT(bold, 0) << "no word drawn";
    ASSERT_GT(light, 0) << "no word drawn";
    EXPECT_LT(double(light), 0.9 * double(bold));
    // Simplified Chinese was not asked: thickened as every Chinese word.
    EXPECT_EQ(lightPixels(art + "out/frames/chinese/light.png", 200),
              lightPixels(art + "out/frames/chinese/bold.png", 200));
}

TEST(ArtGen, WordsCrowdedClosedUpOrPaleFailTheTool) {
    const std::string dir = ge2d::test::scratchDir();
    for (const ArtCase& c : kArtCases) {
        SCOPED_TRACE(c.variant);
        const std::string art = dir + c.variant + "/";
        ::mkdir(art.c_str(), 0755);
        std::ofstream(art + "plate.svg") << kDrawing;
        std::ofstream(art + "words.txt") << "go|GO|關卡|關卡\n";
        std::ofstream(art + "manifest.txt") << "word.png lang 160x48 plate.svg:" << c.variant << "\n";
        const int status = runArtGen(art, art + "err.txt");
        ASSERT_NE(status, 127) << "the art tool is missing: build target artgen";
        const std::string printed = ge2d::test::readText(art + "err.txt");
        EXPECT_EQ(status, c.status) << printed;
        EXPECT_NE(printed.find(c.err), std::string::npos) << printed;
        if (c.status == 0) {
            EXPECT_FALSE(ge2d::test::readText(art + "out/frames/cnt/word.png").empty()) << "nothing drawn";
            // Every word read is listed with its figures.
            const std::string read = ge2d::test::readText(art + "out/words.txt");
            EXPECT_NE(read.find("frames/cnt/word.png (plate.svg): \"關卡\" (go, 24 points) "),
                      std::string::npos)
                << read;
        }
    }
}

// Two words on one plate, the second with a dark drop under it (the same word drawn first,
// a little lower): the first is too pale and must be read though words follow it; the drop
// is part of the second word's ground, not a word of its own.
TEST(ArtGen, EveryWordOfADrawingIsReadAndADropAsItsWordsGround) {
    const std::string art = ge2d::test::scratchDir() + "pair/";
    ::mkdir(art.c_str(), 0755);
    std::ofstream(art + "pair.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="60" viewBox="0 0 200 60">
  <rect x="0" y="0" width="200" height="60" fill="#6b5b95"/>
  <text x="50" y="40" text-anchor="middle" font-size="24" data-key="go" fill="#a89ad4">GO</text>
  <text x="140" y="43" text-anchor="middle" font-size="24" data-key="ok" fill="#2f2648">OK</text>
  <text x="140" y="40" text-anchor="middle" font-size="24" data-key="ok" fill="#ffffff">OK</text>
</svg>
)";
    std::ofstream(art + "words.txt") << "go|GO|關卡|關卡\nok|OK|好的|好的\n";
    std::ofstream(art + "manifest.txt") << "pair.png lang 200x60 pair.svg\n";
    const int status = runArtGen(art, art + "err.txt");
    ASSERT_NE(status, 127) << "the art tool is missing: build target artgen";
    const std::string printed = ge2d::test::readText(art + "err.txt");
    EXPECT_EQ(status, 1) << printed;
    EXPECT_NE(printed.find("words too pale:\n  frames/english/pair.png (pair.svg): \"GO\" (go, 24 points) "),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("(ok, "), std::string::npos) << "the drop read as a word:\n" << printed;
    // Each word once in each language.
    const std::string read = ge2d::test::readText(art + "out/words.txt");
    for (const char* language : {"english", "chinese", "cnt"}) {
        for (const char* key : {"(go, ", "(ok, "}) {
            const std::string image = std::string("frames/") + language + "/pair.png (pair.svg): ";
            std::istringstream lines(read);
            int count = 0;
            for (std::string line; std::getline(lines, line);)
                count += line.rfind(image, 0) == 0 && line.find(key) != std::string::npos;
            EXPECT_EQ(count, 1) << language << " " << key << " in:\n" << read;
        }
    }
}

// The words of a command that starts a program unable to read past a file's permissions, as
// an ordinary user is: as root, without the two capabilities that read past them.
std::string asOrdinaryUser() {
    return ::geteuid() == 0 ? "setpriv --inh-caps=-dac_override,-dac_read_search "
                              "--bounding-set=-dac_override,-dac_read_search "
                            : "";
}

// The art tool run in `dir` on its folder art/, drawing into a/b/out; its status and streams.
struct ArtRun {
    int status = -1;
    std::string out, err;
};

ArtRun runArtGenIn(const std::string& dir, const std::string& streams, const std::string& before = "") {
    const std::string command = "cd '" + dir + "' && " + before + "'" + GE_BINARY_DIR +
                                "/bin/artgen' --art art --out a/b/out --fonts-conf '" + GE_BINARY_DIR +
                                "/art/fonts.conf' --latin-face " +
                                "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf --chinese-face " +
                                "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc --jobs 4 >'" + streams +
                                "out' 2>'" + streams + "err'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ge2d::test::readText(streams + "out"),
            ge2d::test::readText(streams + "err")};
}

const char* const kPlate =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
    R"(<rect x="0" y="0" width="16" height="16" fill="#6b5b95"/></svg>
)";

using namespace std::string_literals;

// A manifest, a word table or a drawing the tool cannot use: a name that leads out of the
// output folders (it wrote "../../escaped.png" two folders above loose/), or names a hidden file,
// or holds a byte no name should; a file made twice (either drawing was left, jobs running at
// once) or a setting given twice (the last was kept); a line of more names than memory holds;
// a word that is not UTF-8 (the rasteriser's raw lines named its own file); a drawing linked to
// a device (read without end), past its bound or that may not be read (said "file not found").
// A variant its drawing does not name, or a name cut short, drew a wrong image; an option given
// twice on a line kept the last; a frame in both kinds of sheet passed. A line quotes what it
// names escaped (a raw byte reached the terminal) and cut (a key of a megabyte made a line of
// one), says why a drawing is not XML in its own words with the drawing's line (tinyxml2's
// words were passed on), names the drawing where rsvg-convert named the SVG file made of it, and
// names the drawing's line that asks for a word the table lacks.
struct InputCase {
    const char* what;
    std::string manifest;
    std::string words;
    std::string said;         // after "artgen: "; empty: drawn
    bool saidStarts = false;  // `said` is the start of what is said (the rest is rsvg-convert's)
};

TEST(ArtGenInputs, AnInputItCannotUseFailsNamingItsLineWritingNothing) {
    const std::string dir = ge2d::test::scratchDir() + "case/", streams = dir + "../";
    const std::string art = dir + "art/";
    std::filesystem::create_directories(art);
    std::ofstream(art + "plate.svg") << kPlate;
    std::ofstream(art + "locked.svg") << kPlate;
    ASSERT_EQ(::chmod((art + "locked.svg").c_str(), 0), 0);
    ASSERT_EQ(::symlink("/dev/zero", (art + "zero.svg").c_str()), 0);
    std::ofstream(art + "big.svg").flush();
    std::filesystem::resize_file(art + "big.svg", (16 << 20) + 1);
    // Variants: each a class of the drawing's, its own look among them.
    std::ofstream(art + "marks.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                                     << "\n<style>.v-plain rect, rect { fill: #6b5b95 } .v-tile rect { fill: "
                                        "#f5c542 }</style>\n"
                                     << R"(<rect x="0" y="0" width="16" height="16" fill="#6b5b95"/></svg>)"
                                     << "\n";
    std::ofstream(art + "cut.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<rect/>\n<!-- never closed\n";
    // XML that tinyxml2 reads and rsvg-convert does not.
    std::ofstream(art + "doctype.svg")
        << "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<!DOCTYPE x>\n</svg>\n";
    std::ofstream(art + "word.svg") << "<svg xmlns=\"http://www.w3.org/2000/svg\">\n"
                                    << R"(<text x="0" y="12" font-size="12" data-key="gone">GONE</text>)"
                                    << "\n</svg>\n";
    const std::string go = "go|GO|go|go\n", plate = " loose 16x16 plate.svg\n";
    const std::string manifest = "\"art/manifest.txt\" line ", words = "\"art/words.txt\" line ";
    const std::string megabyte(1 << 20, 'k');
    const InputCase cases[] = {
        {"a name out of its folder", "../../../escaped.png" + plate, go,
         manifest + "1: \"../../../escaped.png\" is no plain file name (it holds a \"/\")"},
        {"a hidden name", "# .hidden.png\n.hidden.png" + plate, go,
         manifest + "2: \".hidden.png\" is no plain file name (it starts with \".\")"},
        {"a NUL byte", "x\0.png"s + plate, go,
         manifest + "1: \"x\\x00.png\" is no plain file name (it holds a NUL byte)"},
        {"bytes not UTF-8", "x\xff.png" + plate, go,
         manifest + "1: \"x\\xff.png\" is no plain file name (it holds bytes that are not UTF-8)"},
        {"an image named twice",
         "logo_en.png loose 16x16 plate.svg lang=en\nlogo_en.png loose 16x16 plate.svg lang=zh\n", go,
         manifest + "2: loose/logo_en.png is given on line 1 too"},
        {"a loose copy over a loose image",
         "b_1.png loose 16x16 plate.svg\nb_%d.png common 16x16 plate.svg with=0-2 loose\n", go,
         manifest + "2: loose/b_1.png is given on line 1 too"},
        {"a name twice on one line", "x%s.png loose 16x16 plate.svg with=a|a\n", go,
         manifest + "1: loose/xa.png is made twice by this line"},
        {"a setting twice",
         "@review-url https://a.example/\n\n@review-url https://b.example/\n" + ("x.png" + plate), go,
         manifest + "3: @review-url is given on line 1 too"},
        {"ranges of a billion names", "x%d_%d_%d.png common 16x16 plate.svg with=0-1000,0-1000,0-1000\n", go,
         manifest + "1: its with= values make more than 1024 names"},
        {"a name past 1024", "x.png" + plate + "r%d_%d runtime - game with=1-5,1-205\n", go,
         manifest + "2: its with= values make more than 1024 names"},
        {"a variant not drawn", "x.png loose 16x16 marks.svg:nosuch\n", go,
         manifest + "1: \"marks.svg\" draws no variant \"nosuch\": it names no class \"v-nosuch\""},
        {"a variant cut short", "x.png loose 16x16 marks.svg:ti\n", go,
         manifest + "1: \"marks.svg\" draws no variant \"ti\": it names no class \"v-ti\""},
        {"a language twice", "x.png loose 16x16 plate.svg lang=en lang=zh\n", go,
         manifest + "1: \"lang=\" is given twice on this line"},
        {"a flag twice", "x.png common 16x16 plate.svg nine nine\n", go,
         manifest + "1: \"nine\" is given twice on this line"},
        {"a frame in both kinds of sheet", "x.png lang 16x16 plate.svg\n\nx.png common 16x16 plate.svg\n", go,
         manifest + "3: x.png is a frame of the common sheet, and of the language sheets on line 1"},
        {"a byte no terminal shows", "x.png comm\377o\"n 16x16 plate.svg\n", go,
         manifest + "1: unknown place \"comm\\xffo\\x22n\""},
        {"a variant left out", "x.png loose 16x16 marks.svg:\n", go,
         manifest + "1: no variant after the \":\" of \"marks.svg:\""},
        {"a key of a megabyte", "x.png" + plate, go + megabyte + "|a|b|c\n" + megabyte + "|d|e|f\n",
         words + "3: key \"" + megabyte.substr(0, 200) + "\"[... " + std::to_string((1 << 20) - 200) +
             " bytes cut ...] is given on line 2 too"},
        // Three quotes of it, escaped: a line cut in its middle.
        {"a variant of control bytes", "x.png loose 16x16 plate.svg:" + std::string(200, '\1') + "\n", go,
         manifest + "1: \"plate.svg\" draws no variant \"\\x01\\x01", true},
        {"a drawing that is not XML", "x.png loose 16x16 cut.svg\n", go,
         "\"art/cut.svg\" line 3: not XML (a comment not closed)"},
        {"a drawing rsvg-convert refuses", "x.png loose 16x16 doctype.svg\n", go,
         "some images were not drawn:\n  loose/x.png: rsvg-convert failed: Error reading SVG "
         "\"art/doctype.svg\": ",
         true},
        {"a word the table lacks", "x.png loose 16x16 word.svg lang=en\n", go,
         "\"art/word.svg\" line 2: no word \"gone\" for en in \"art/words.txt\""},
        // Two keys may share their words; one key is given once, whatever its words.
        {"a key twice", "x.png" + plate, go + "ok|GO|go|go\ngo|GONE|gone|gone\n",
         words + "3: key \"go\" is given on line 1 too"},
        {"a word not UTF-8", "x.png" + plate, go + "ok|O\xffK|ok|ok\n",
         words + "2: it holds bytes that are not UTF-8"},
        {"a drawing linked to a device", "x.png loose 16x16 zero.svg\n", go,
         "cannot read \"art/zero.svg\" (it is not a regular file)"},
        {"a drawing past its bound", "x.png loose 16x16 big.svg\n", go,
         "cannot read \"art/big.svg\" (it is larger than 16777216 bytes)"},
        {"a drawing that may not be read", "x.png loose 16x16 locked.svg\n", go,
         "cannot read \"art/locked.svg\" (Permission denied)"},
        // What each refusal stands beside: settings once each, a pattern's names and their
        // loose copies once each, one name in two languages' images.
        {"all made once",
         "@review-url https://a.example/\nb_%d.png common 16x16 plate.svg with=0-1 loose\n"
         "logo_en.png loose 16x16 plate.svg lang=en\nlogo.png loose 16x16 plate.svg lang=zh\n"
         "r%d_%d runtime - game with=1-32,1-32\nt.png common 16x16 marks.svg:tile nine plain\n"
         "p.png common 16x16 marks.svg:plain\nq.png lang 16x16 plate.svg\n",
         go, ""},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(art + "manifest.txt", std::ios::trunc) << c.manifest;
        std::ofstream(art + "words.txt", std::ios::trunc) << c.words;
        const std::string inputs = ge2d::test::filesUnder(dir);
        // Held to a memory far past what these take: a line of a billion names ran out of it.
        const ArtRun run = runArtGenIn(
            dir, streams, "ASAN_OPTIONS=\"$ASAN_OPTIONS:hard_rss_limit_mb=1024\" " + asOrdinaryUser());
        ASSERT_NE(run.status, 127) << "the art tool is missing: build target artgen";
        if (c.said.empty()) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out, "artgen: 9 images into \"a/b/out\"\n");
            EXPECT_EQ(ge2d::test::filesUnder(dir + "a/b/out/loose"),
                      "b_0.png\nb_1.png\nlogo.png\nlogo_en.png\n");
            std::filesystem::remove_all(dir + "a");
            continue;
        }
        EXPECT_EQ(run.status, 1);
        if (c.saidStarts) {
            EXPECT_EQ(run.err.substr(0, c.said.size() + 8), "artgen: " + c.said) << run.err;
            EXPECT_EQ(run.err.find('\n', c.said.size() + 8), run.err.size() - 1) << run.err;
            // Each line at most 1024 bytes after its head.
            std::istringstream lines(run.err);
            for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 8u + 1024u) << line;
        } else {
            EXPECT_EQ(run.err, "artgen: " + c.said + "\n");
        }
        EXPECT_EQ(run.out, "");
        // Nothing anywhere, above the output folder too (its empty folders may stay).
        EXPECT_EQ(ge2d::test::filesUnder(dir), inputs);
    }
}

// What a run removes and leaves of what it finds in its output folder, after a run that drew
// old.png, x.png and sign.png (a word, so the word checks' sheets too): it emptied svg/, loose/,
// frames/* and sheets/ whole, a note and a photo of the user's with them. Now it removes only what
// it made (old.png and sign.png, taken out of the manifest, go with their sheets), leaves what
// it did not make in its step folders and says so, refuses by name, before anything is touched,
// what it did not make in its image folders (the build ships them whole) and a link at an
// output's name or a folder's, clears a temporary a killed run left, and a run that fails leaves
// its image folders empty.
struct OutputCase {
    const char* what;
    std::vector<std::string> put;  // files of the user's under the output folder; "@NAME" a link
    std::string manifest;          // of the second run
    int status;
    std::string err;    // all it says on standard error
    std::string out;    // a line on standard output
    std::string files;  // under the output folder after it; empty: as before it, with `put`
};

// The lines of a list of files with more names, sorted.
std::string withFiles(const std::string& files, const std::vector<std::string>& more) {
    std::vector<std::string> all = more;
    std::istringstream lines(files);
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    std::sort(all.begin(), all.end());
    std::string list;
    for (const std::string& file : all) list += file + "\n";
    return list;
}

TEST(ArtGenOutputs, ARunRemovesOnlyWhatItMade) {
    const std::string root = ge2d::test::scratchDir();
    const std::string drawn = "x.png loose 16x16 plate.svg\n";
    const std::string made = "loose/x.png\nmade.txt\nsvg/loose/x.png.svg\nwords.txt\n";
    const std::string before =
        "loose/old.png\nloose/sign.png\nloose/x.png\nmade.txt\nsheets/a0-sign-bare.png\n"
        "sheets/a1-sign-probe.png\nsheets/b0-sign-under.png\nsvg/loose/old.png.svg\nsvg/loose/sign.png.svg\n"
        "svg/loose/x.png.svg\nsvg/sheets/a0-sign-bare.svg\nsvg/sheets/a1-sign-probe.svg\n"
        "svg/sheets/b0-sign-under.svg\nwords.txt\n";
    const std::string notOurs =
        " was not made by artgen, and its image folders hold only the images it draws\n";
    const OutputCase cases[] = {
        {"images taken out of the manifest", {}, drawn, 0, "", "artgen: 1 images into \"a/b/out\"\n", made},
        {"the user's files in its step folders",
         {"svg/notes.txt", "svg/mine/photo.jpg", "sheets/keep.png"},
         drawn,
         0,
         "",
         "artgen: left \"a/b/out/sheets/keep.png\" and 2 more as found: artgen did not make them\n",
         withFiles(made, {"sheets/keep.png", "svg/mine/photo.jpg", "svg/notes.txt"})},
        {"a folder of the user's among the loose images",
         {"loose/sub/photo.jpg"},
         drawn,
         1,
         "artgen: \"a/b/out/loose/sub\"" + notOurs,
         "",
         ""},
        {"a frame of the user's",
         {"frames/cnt/extra.png"},
         drawn,
         1,
         "artgen: \"a/b/out/frames/cnt/extra.png\"" + notOurs,
         "",
         ""},
        {"a link at an output's name",
         {"@loose/x.png"},
         drawn,
         1,
         "artgen: cannot write \"a/b/out/loose/x.png\" (it is a symbolic link)\n",
         "",
         ""},
        {"a link where a folder of its own stands",
         {"@svg/sheets"},
         drawn,
         1,
         "artgen: cannot use \"a/b/out/svg/sheets\" as its folder (it is a symbolic link)\n",
         "",
         "loose/old.png\nloose/sign.png\nloose/x.png\nmade.txt\nsheets/a0-sign-bare.png\n"
         "sheets/a1-sign-probe.png\nsheets/b0-sign-under.png\nsvg/loose/old.png.svg\nsvg/loose/sign.png.svg\n"
         "svg/loose/x.png.svg\nsvg/sheets\nwords.txt\n"},
        {"a temporary a killed run left",
         {"loose/.kolva.tmp-Ab12cd"},
         drawn,
         0,
         "",
         "artgen: 1 images",
         made},
        {"a run that fails",
         {"svg/notes.txt"},
         "x.png loose 16x16 word.svg lang=en\n",
         1,
         "artgen: \"art/word.svg\" line 2: no word \"gone\" for en in \"art/words.txt\"\n",
         "artgen: left \"a/b/out/svg/notes.txt\" as found: artgen did not make it\n",
         "svg/notes.txt\nwords.txt\n"},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = root + std::to_string(&c - cases) + "/";
        const std::string out = dir + "a/b/out/";
        std::filesystem::create_directories(dir + "art");
        std::ofstream(dir + "art/plate.svg") << kPlate;
        std::ofstream(dir + "art/sign.svg") << kDrawing;
        std::ofstream(dir + "art/word.svg")
            << "<svg xmlns=\"http://www.w3.org/2000/svg\">\n"
            << R"(<text x="0" y="12" font-size="12" data-key="gone">GONE</text>)"
            << "\n</svg>\n";
        std::ofstream(dir + "art/words.txt") << "go|GO|go|go\n";
        std::ofstream(dir + "art/manifest.txt")
            << "old.png loose 16x16 plate.svg\nsign.png loose 160x48 sign.svg lang=en\n"
            << drawn;
        const ArtRun first = runArtGenIn(dir, dir);
        ASSERT_NE(first.status, 127) << "the art tool is missing: build target artgen";
        ASSERT_EQ(first.status, 0) << first.err;
        ASSERT_EQ(ge2d::test::filesUnder(out), before);
        std::ofstream(dir + "target.txt") << "the user's\n";
        std::vector<std::string> put;
        for (const std::string& file : c.put) {
            if (file[0] == '@') {
                std::filesystem::remove_all(out + file.substr(1));
                ASSERT_EQ(::symlink("../../../../target.txt", (out + file.substr(1)).c_str()), 0);
                continue;
            }
            std::filesystem::create_directories(std::filesystem::path(out + file).parent_path());
            std::ofstream(out + file) << "the user's " << file << "\n";
            ::chmod((out + file).c_str(), 0600);
            put.push_back(file);
        }
        std::ofstream(dir + "art/manifest.txt", std::ios::trunc) << c.manifest;
        const ArtRun run = runArtGenIn(dir, dir);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_EQ(ge2d::test::filesUnder(out), c.files.empty() ? withFiles(before, put) : c.files);
        for (const std::string& file : put) {
            if (file.find(".kolva.tmp-") == std::string::npos) {
                EXPECT_EQ(ge2d::test::readText(out + file), "the user's " + file + "\n");
            }
        }
        EXPECT_EQ(ge2d::test::readText(dir + "target.txt"), "the user's\n");
    }
}

// Each job's error file is closed once the job has ended: left open, one a job, they ran the
// tool out of descriptors once it had drawn as many images as its limit allows (here a limit
// of its own, half the images it draws), and the next job could not start.
TEST(ArtGenJobs, EachJobsErrorFileIsClosedOnceItEnds) {
    const std::string dir = ge2d::test::scratchDir() + "case/";
    std::filesystem::create_directories(dir + "art");
    std::ofstream(dir + "art/plate.svg") << kPlate;
    std::ofstream(dir + "art/words.txt") << "go|GO|go|go\n";
    constexpr int kDescriptors = 24;
    std::ofstream(dir + "art/manifest.txt")
        << "p%d.png loose 16x16 plate.svg with=1-" << 2 * kDescriptors << "\n";
    const ArtRun run =
        runArtGenIn(dir, dir + "../", "prlimit --nofile=" + std::to_string(kDescriptors) + " -- ");
    ASSERT_NE(run.status, 127) << "the art tool is missing: build target artgen";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "artgen: " + std::to_string(2 * kDescriptors) + " images into \"a/b/out\"\n");
}

}  // namespace
