// The art tool on a one-drawing art folder: a word that a mark of the drawing runs into (a
// bar beside it, a highlight line over it) fails the tool, naming the image and where; the
// same word with room around it is drawn.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/TestEnv.h"

namespace {

// A plum plate with a word; the variant may add a mark near it.
const char* const kDrawing =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="48" viewBox="0 0 160 48">
  <style>.mark { display: none } .v-bar .bar, .v-line .line { display: inline }</style>
  <rect x="0" y="0" width="160" height="48" fill="#6b5b95"/>
  <text x="80" y="33" text-anchor="middle" font-size="24" data-key="go" fill="#ffffff">GO</text>
  <rect class="mark bar" x="100" y="10" width="6" height="28" fill="#f5c542"/>
  <path class="mark line" d="M20 13 H140" stroke="#9a8cc8" stroke-width="3"/>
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
    {"line", 1, "frames/english/word.png (plate.svg): a mark ("},
};

TEST(ArtGen, WordsCrowdedByOtherMarksFailTheTool) {
    const std::string tool = std::string(GE_BINARY_DIR) + "/bin/artgen";
    const std::string dir = ge2d::test::scratchDir();
    for (const ArtCase& c : kArtCases) {
        SCOPED_TRACE(c.variant);
        const std::string art = dir + c.variant + "/";
        ::mkdir(art.c_str(), 0755);
        std::ofstream(art + "plate.svg") << kDrawing;
        std::ofstream(art + "words.txt") << "go|GO|走|走\n";
        std::ofstream(art + "manifest.txt") << "word.png lang 160x48 plate.svg:" << c.variant << "\n";
        const std::string err = art + "err.txt";
        const std::string command = "'" + tool + "' --art '" + art + "' --out '" + art +
                                    "out' --fonts-conf '" + GE_BINARY_DIR + "/art/fonts.conf' --latin-face " +
                                    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf --chinese-face " +
                                    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc --jobs 2 >/dev/null 2>'" +
                                    err + "'";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << command;
        ASSERT_NE(WEXITSTATUS(raw), 127) << tool << " is missing: build target artgen";
        const std::string printed = ge2d::test::readText(err);
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << printed;
        EXPECT_NE(printed.find(c.err), std::string::npos) << printed;
        if (c.status == 0) {
            EXPECT_FALSE(ge2d::test::readText(art + "out/frames/cnt/word.png").empty()) << "nothing drawn";
        }
    }
}

}  // namespace
