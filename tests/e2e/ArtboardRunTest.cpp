// Runs the art board headless once per language: the common sheet and the language's sheet
// load with every frame the build drew for them, each frame is drawn at scale 1 where the
// board says, and a probe near each frame's centre shows the drawn image's pixel exactly.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuild = GE_BINARY_DIR;
constexpr int kScreenWidth = 720;
constexpr int kScreenHeight = 1280;
// More page turns than the board has pages; turns past the last page change nothing.
constexpr int kPagesShot = 12;

struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

bool readPng(const std::string& path, Rgba* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->pixels.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr) != 0;
}

std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct BoardRun {
    int status = -1;
    std::string output;
};

BoardRun runArtboard(const std::string& locale, const std::string& script, const std::string& home) {
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u LC_ALL -u LC_MESSAGES -u LANG KOLVA_LANGUAGE=" + locale +
        " KOLVA_HOME=" + shellQuoted(home) + " " + shellQuoted(kBuild + "/bin/kolva") +
        " --headless --scene artboard --script " + shellQuoted(script) + " 2>&1";
    BoardRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

struct Placement {
    int page = 0, x = 0, y = 0, w = 0, h = 0;
};

// "ARTBOARD: frame "NAME" page P at X Y size W H" lines, by frame name.
std::map<std::string, Placement> placementsIn(const std::string& output) {
    std::map<std::string, Placement> placed;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        char name[256];
        Placement p;
        if (std::sscanf(line.c_str(), "ARTBOARD: frame \"%255[^\"]\" page %d at %d %d size %d %d", name,
                        &p.page, &p.x, &p.y, &p.w, &p.h) == 6) {
            placed[name] = p;
        }
    }
    return placed;
}

std::set<std::string> pngsIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".png") names.insert(entry.path().filename().string());
    }
    return names;
}

// The opaque pixel nearest the image's centre whose neighbours (the 3 x 3 square, else the
// four beside it, else none for a frame too small for either) are all the same colour, so
// that sampling at the texel's centre cannot blend in a neighbour; false when the image has
// no opaque pixel.
bool probePoint(const Rgba& image, int* px, int* py) {
    for (const int reach : {2, 1, 0}) {
        long best = -1;
        for (int y = 1; y + 1 < image.height; ++y) {
            for (int x = 1; x + 1 < image.width; ++x) {
                const uint8_t* c = image.at(x, y);
                if (c[3] != 255) continue;
                bool uniform = true;
                for (int dy = -1; dy <= 1 && uniform; ++dy) {
                    for (int dx = -1; dx <= 1 && uniform; ++dx) {
                        if (std::abs(dx) + std::abs(dy) > reach) continue;
                        const uint8_t* n = image.at(x + dx, y + dy);
                        uniform = n[0] == c[0] && n[1] == c[1] && n[2] == c[2] && n[3] == c[3];
                    }
                }
                const long ex = 2 * x - image.width, ey = 2 * y - image.height;
                if (uniform && (best < 0 || ex * ex + ey * ey < best)) {
                    best = ex * ex + ey * ey;
                    *px = x;
                    *py = y;
                }
            }
        }
        if (best >= 0) return true;
    }
    return false;
}

struct Language {
    const char* locale;
    const char* sheet;   // the plist the board loads besides "common.plist"
    const char* folder;  // where the build drew that sheet's frames
};

class ArtboardRun : public ::testing::TestWithParam<Language> {};

TEST_P(ArtboardRun, EveryFrameOfBothSheetsIsDrawnAndProbesMatchTheDrawnImages) {
    const Language& lang = GetParam();
    const std::string dir = ge2d::test::scratchDir();
    const std::string commonFolder = kBuild + "/art/frames/common";
    const std::string languageFolder = kBuild + "/art/frames/" + lang.folder;
    const std::set<std::string> common = pngsIn(commonFolder);
    const std::set<std::string> language = pngsIn(languageFolder);
    ASSERT_FALSE(common.empty()) << "the build drew no frames into " << commonFolder
                                 << " (build the assets first)";
    ASSERT_FALSE(language.empty()) << "the build drew no frames into " << languageFolder;
    ASSERT_TRUE(fs::exists(kBuild + "/bin/kolva"))
        << "build the program first: " << kBuild << "/bin/kolva is missing";

    std::string script;
    for (int p = 0; p < kPagesShot; ++p) {
        script += "wait 2\nscreenshot " + dir + "page" + std::to_string(p) + ".png\ntap 360 640\n";
    }
    std::ofstream(dir + "script.txt") << script;
    const BoardRun run = runArtboard(lang.locale, dir + "script.txt", dir + "home");
    ASSERT_EQ(run.status, 0) << run.output;

    // Both sheets loaded whole, nothing asked for that is not there.
    const std::string commonLine =
        "ARTBOARD: sheet \"common.plist\" " + std::to_string(common.size()) + " frames";
    const std::string languageLine =
        "ARTBOARD: sheet \"" + std::string(lang.sheet) + "\" " + std::to_string(language.size()) + " frames";
    EXPECT_NE(run.output.find(commonLine), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(languageLine), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("MISSES: 0"), std::string::npos) << run.output;

    const std::map<std::string, Placement> placed = placementsIn(run.output);
    std::set<std::string> expected = common;
    expected.insert(language.begin(), language.end());
    std::set<std::string> drawn;
    for (const auto& p : placed) drawn.insert(p.first);
    ASSERT_EQ(drawn, expected);

    std::map<int, Rgba> pages;
    for (const auto& [name, where] : placed) {
        SCOPED_TRACE(name);
        if (!pages.count(where.page)) {
            ASSERT_LT(where.page, kPagesShot) << "the board has more pages than the script shows";
            ASSERT_TRUE(readPng(dir + "page" + std::to_string(where.page) + ".png", &pages[where.page]));
        }
        const Rgba& page = pages[where.page];
        ASSERT_EQ(page.width, kScreenWidth);
        ASSERT_EQ(page.height, kScreenHeight);
        Rgba source;
        const std::string folder = common.count(name) ? commonFolder : languageFolder;
        ASSERT_TRUE(readPng(folder + "/" + name, &source));
        ASSERT_EQ(where.w, source.width);
        ASSERT_EQ(where.h, source.height);
        int px = 0, py = 0;
        if (!probePoint(source, &px, &py)) {
            // Only a frame with nothing opaque (a soft shadow) goes without a probe.
            for (size_t i = 3; i < source.pixels.size(); i += 4)
                ASSERT_LT(source.pixels[i], 255) << "no probe point";
            continue;
        }
        const int sx = where.x + px;
        const int sy = kScreenHeight - (where.y + where.h) + py;
        ASSERT_TRUE(sx >= 0 && sx < kScreenWidth && sy >= 0 && sy < kScreenHeight) << sx << "," << sy;
        const uint8_t* want = source.at(px, py);
        const uint8_t* got = page.at(sx, sy);
        EXPECT_TRUE(want[0] == got[0] && want[1] == got[1] && want[2] == got[2])
            << "at " << px << "," << py << " of the frame: drawn " << int(want[0]) << "," << int(want[1])
            << "," << int(want[2]) << " but the screen shows " << int(got[0]) << "," << int(got[1]) << ","
            << int(got[2]);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ArtboardRun,
                         ::testing::Values(Language{"en_GB.UTF-8", "english.plist", "english"},
                                           Language{"zh_CN.UTF-8", "chinese.plist", "chinese"},
                                           Language{"zh_TW.UTF-8", "cnt.plist", "cnt"}),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             return std::string(info.param.folder);
                         });

}  // namespace
