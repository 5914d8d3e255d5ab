// artgen: draws the game's art from the drawings in assets/art/.
//
//   artgen --art DIR --out DIR --fonts-conf FILE --latin-face FILE --chinese-face FILE [--jobs N]
//
// Reads DIR/manifest.txt and DIR/words.txt and writes, under the output folder:
//   frames/common/, frames/english/, frames/chinese/, frames/cnt/   the frames of each sheet
//   loose/                                                          the loose image files
//   svg/                                                            what was rasterised
//   sheets/                          the pictures the word checks compare the images with
//   words.txt                        each word read in art, with its open share and contrast
//   made.txt                         the files under the folders above that it made
// Every image of the manifest that lives in a sheet or as a loose file is drawn from its
// drawing with rsvg-convert (text through FONTCONFIG_FILE, which sees only the project's
// faces), or made with qrencode; each result must have the manifest's size. Words set in art
// must keep clear of the drawing's other marks (WordSpace.h), stay open and stand out from
// their ground (Legibility.h): for each image with words the checks draw it without its
// words, with each word alone in a colour of its own (to see which it shows), without the
// fill of each word it shows and, beside other words, without the word; these are drawn a
// sheet per drawing and kind (sheets/, Sheet.h). Every failure of these checks is named, and
// fails the tool. It removes only the files it can tell it made (Outputs.h): first those of
// this run's names and of its earlier runs, so a name taken out of the manifest leaves nothing
// behind, and those of a run that fails, which leaves its image folders empty: all its images
// or none (words.txt, the report of the words it read, stays for a failed check to be read).
// Anything it did not make in its image folders fails the run, named, before anything is
// written or removed; in svg/ and sheets/ it is left and said. What the tool writes itself (the
// SVG files, words.txt, made.txt, the loose copies) is written whole or not at all. An input
// it cannot read (the manifest, the words, the fontconfig file, a face, a drawing: missing,
// empty or a folder), a fontconfig file fontconfig cannot load or that yields no face
// (FontsConf.h), a drawing that is not XML with an <svg> first, or a manifest without an image
// to draw fails it before the output folders are touched; so does a name that is no plain file
// name (toolcommand::isPlainFileName), a file two images would make, a frame in the common
// sheet and in the language sheets, a setting given twice (naming both lines), an option given
// twice on one line, a variant its drawing does not name, a line of more names than
// kMostNamesALine, or a line of the word table that is not UTF-8, each named by file and line.
// Every file it reads goes through the tools' bounded reader (toolcommand::readFile). Every
// line it prints is escaped, outside text cut past a bound (Quoted.h), and names the input a
// person wrote (a drawing and its line, not the SVG file made of it). Exit status: 0 drawn, 1
// failed, 2 bad usage (one line naming the word at fault); -h or --help prints the usage.
// --jobs is from 1 to 1024, every core when not given.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Drawing.h"
#include "FontsConf.h"
#include "Jobs.h"
#include "Legibility.h"
#include "Manifest.h"
#include "Outputs.h"
#include "Quoted.h"
#include "Sheet.h"
#include "WordSpace.h"
#include "Words.h"
#include "ToolCommand.h"
#include "core/files/FileWrite.h"

namespace fs = std::filesystem;
using artgen::escaped;
using artgen::inQuotes;
using artgen::printable;

namespace {

struct Options {
    std::string art, out, fontsConf, latinFace, chineseFace;
    int jobs = 0;
    std::string fontsConfFile;  // fontsConf as rsvg-convert is handed it (loadFontsConf)
};

// One image to draw.
struct Image {
    const artgen::Entry* entry = nullptr;
    artgen::Member member;
    std::string folder;    // frames/common, frames/english, ..., loose
    std::string language;  // en, zh, zht or empty
    std::string path() const { return folder + "/" + member.name; }
};

// Points that words in art keep clear of the drawing's other marks.
constexpr int kWordSpace = 4;

// QR codes: 4 pixels a module, a quiet zone of 2 modules, the panels' dark plum on white.
const char* const kQrOptions[] = {
    "-t", "PNG", "-s", "4", "-m", "2", "-l", "M", "--foreground=2F2648", "--background=FFFFFF"};

const char* sheetFolderFor(const std::string& language) {
    if (language == "zh") return "frames/chinese";
    if (language == "zht") return "frames/cnt";
    return "frames/english";
}

// A manifest, a word table or a frame it copies: far smaller than this.
constexpr size_t kMostReadBytes = 64 << 20;

bool readText(const std::string& path, std::string* out, std::string* error) {
    std::string why;
    if (toolcommand::readFile(path, kMostReadBytes, out, &why)) return true;
    *error = "cannot read " + inQuotes(path) + " (" + why + ")";
    return false;
}

// Writes one file whole or not at all: the bytes go to a temporary beside it that then
// replaces it, so a killed or failed run never leaves a cut file at its name. False with the
// line that names the file in *error.
bool writeText(const std::string& path, const std::string& text, std::string* error) {
    std::string why;
    if (ge2d::files::writeFileAtomically(path, text, "ARTGEN", 0644, &why)) return true;
    *error = "cannot write " + inQuotes(path) + " (" + why + ")";
    return false;
}

constexpr const char* kUsage =
    "usage: artgen --art DIR --out DIR --fonts-conf FILE --latin-face FILE --chinese-face FILE [--jobs N]\n"
    "       artgen -h | --help\n"
    "Draws every image of DIR/manifest.txt under the output folder and checks the words set in them;\n"
    "a failed run leaves its image folders (frames/*, loose) empty. It removes only files it made,\n"
    "as its record OUT/made.txt lists them: a file it did not make in an image folder fails the run\n"
    "before anything is written; one in svg/ or sheets/ is left and said. --jobs: rasterisers at\n"
    "once, from 1 to 1024 (default: one a core). Status 1: a failed run; 2: a usage error.\n";

// kGoOn with the options read, or the status to end with.
int parseOptions(const toolcommand::Tool& tool, int argc, char** argv, Options* o) {
    toolcommand::Parsed args;
    int status = tool.parse(argc, argv, 1,
                            {{"--art", "DIR"},
                             {"--out", "DIR"},
                             {"--fonts-conf", "FILE"},
                             {"--latin-face", "FILE"},
                             {"--chinese-face", "FILE"},
                             {"--jobs", "N"}},
                            {}, &args);
    if (status != toolcommand::kGoOn) return status;
    for (const char* option : {"--art", "--out", "--fonts-conf", "--latin-face", "--chinese-face"})
        if (!args.has(option)) return tool.usageError(std::string(option) + " is missing");
    long jobs = 0;
    if (args.has("--jobs") && !tool.wholeNumber(args, "--jobs", 1, 1024, &jobs, &status)) return status;
    o->art = args.get("--art");
    o->out = args.get("--out");
    o->fontsConf = args.get("--fonts-conf");
    o->latinFace = args.get("--latin-face");
    o->chineseFace = args.get("--chinese-face");
    o->jobs = static_cast<int>(jobs);
    return toolcommand::kGoOn;
}

// The files an image makes under the output folder: the image, and its loose copy.
std::vector<std::string> filesOf(const Image& image) {
    std::vector<std::string> files = {image.path()};
    if (image.entry->alsoLoose) files.push_back("loose/" + image.member.name);
    return files;
}

// Each file made by one image alone: jobs drawing one name at once left either, and a copy
// replaced another unsaid. False with the line naming both lines (or the one that makes it
// twice) in *error.
bool madeOnce(const std::vector<Image>& images, const artgen::Manifest& manifest, std::string* error) {
    std::map<std::string, int> lines;
    for (const Image& image : images) {
        for (const std::string& file : filesOf(image)) {
            const int line = image.entry->line;
            const auto made = lines.emplace(file, line);
            if (made.second) continue;
            *error = toolcommand::fileLine(manifest.file, line) + ": " + escaped(file) +
                     (made.first->second == line
                          ? " is made twice by this line"
                          : " is given on line " + std::to_string(made.first->second) + " too");
            return false;
        }
    }
    return true;
}

// Each frame in the common sheet or in the language sheets, never both: the game finds a frame by
// its name in either, and one of the two went unseen.
bool inOneSheet(const std::vector<Image>& images, const artgen::Manifest& manifest, std::string* error) {
    auto sheetOf = [](const Image& image) {
        return image.folder == "frames/common" ? "the common sheet" : "the language sheets";
    };
    std::map<std::string, const Image*> frames;
    for (const Image& image : images) {
        if (image.folder.rfind("frames/", 0) != 0) continue;
        const auto met = frames.emplace(image.member.name, &image);
        if (met.second || sheetOf(*met.first->second) == sheetOf(image)) continue;
        *error = toolcommand::fileLine(manifest.file, image.entry->line) + ": " + escaped(image.member.name) +
                 " is a frame of " + sheetOf(image) + ", and of " + sheetOf(*met.first->second) +
                 " on line " + std::to_string(met.first->second->entry->line);
        return false;
    }
    return true;
}

// An entry's source as it is drawn: a drawing this tool reads that names the entry's variant,
// or a setting for qrencode. `drawings` keeps each drawing's text once read.
bool sourceFits(const artgen::Entry& entry, const artgen::Manifest& manifest, const std::string& art,
                std::map<std::string, std::string>* drawings, std::string* error) {
    const std::string where = toolcommand::fileLine(manifest.file, entry.line) + ": ";
    if (entry.source == "qrencode") {
        if (manifest.settings.count(entry.variant)) return true;
        *error = where + "no setting " + inQuotes("@" + entry.variant);
        return false;
    }
    const std::string path = art + "/" + entry.source;
    auto drawing = drawings->find(path);
    if (drawing == drawings->end()) {
        std::string text;
        if (!artgen::checkDrawing(path, &text, error)) return false;
        drawing = drawings->emplace(path, std::move(text)).first;
    }
    if (entry.variant.empty() || artgen::namesVariant(drawing->second, entry.variant)) return true;
    // Its style shows nothing of a variant it does not name: a name cut short drew a wrong image.
    *error = where + inQuotes(entry.source) + " draws no variant " + inQuotes(entry.variant) +
             ": it names no class " + inQuotes("v-" + entry.variant);
    return false;
}

// The images of the manifest, each in its folder, every name a plain file name made once, each
// drawing read and its variant named in it.
bool listImages(const artgen::Manifest& manifest, const std::string& art, std::vector<Image>* out,
                std::string* error) {
    std::map<std::string, std::string> drawings;
    for (const artgen::Entry& entry : manifest.entries) {
        const bool drawn = entry.place == "common" || entry.place == "lang" || entry.place == "loose";
        if (!drawn) continue;
        const std::string where = toolcommand::fileLine(manifest.file, entry.line) + ": ";
        if (entry.width == 0) {
            *error = where + inQuotes(entry.name) + " needs a size";
            return false;
        }
        if (!sourceFits(entry, manifest, art, &drawings, error)) return false;
        std::vector<artgen::Member> members;
        if (!artgen::expandEntry(entry, &members, error)) return false;
        for (const artgen::Member& m : members) {
            std::string why;
            // A name is written under each output folder: one that leads out of it wrote there.
            if (!toolcommand::isPlainFileName(m.name, &why)) {
                *error = where + inQuotes(m.name) + " is no plain file name (" + why + ")";
                return false;
            }
            if (entry.place == "lang") {
                for (const char* language : artgen::kLanguages)
                    out->push_back({&entry, m, sheetFolderFor(language), language});
            } else {
                out->push_back(
                    {&entry, m, entry.place == "loose" ? "loose" : "frames/common", entry.language});
            }
        }
    }
    return madeOnce(*out, manifest, error) && inOneSheet(*out, manifest, error);
}

// A manifest that lists nothing to draw makes no art, which is no success.
bool anyImage(const std::vector<Image>& images, const std::string& art, std::string* error) {
    if (!images.empty()) return true;
    *error = inQuotes(art + "/manifest.txt") + " lists no image to draw";
    return false;
}

std::vector<std::string> classesOf(const Image& image) {
    std::vector<std::string> classes;
    if (!image.entry->variant.empty()) classes.push_back("v-" + image.entry->variant);
    for (size_t i = 0; i < image.member.args.size(); ++i) {
        classes.push_back("a" + std::to_string(i) + "-" + image.member.args[i]);
    }
    if (!image.language.empty()) classes.push_back("lang-" + image.language);
    return classes;
}

// An image whose drawing sets words: its words as laid out, the image as drawn and drawn
// without its words.
struct Worded {
    const Image* image = nullptr;
    artgen::Laid laid;
    artgen::Picture drawn, bare;
};

// A word to read: its image, its index among the image's words, whether it is the only word
// the image shows (then the image without it is the bare one), and its pictures.
struct Reading {
    const Worded* worded = nullptr;
    int word = -1;
    bool alone = false;
    const artgen::Picture* under = nullptr;
    const artgen::Picture* without = nullptr;
};

// A picture of an image for the word checks (`laid` receives its words).
struct Wanted {
    const Image* image = nullptr;
    artgen::Show show = artgen::Show::bare;
    int word = -1;
    artgen::Laid* laid = nullptr;
};

// The tallest sheet of pictures drawn at once, in points.
constexpr int kSheetHeight = 8192;

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string percent(double share) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", 100 * share);
    return text;
}

std::string ratio(double r) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f:1", r);
    return text;
}

class Generator {
public:
    Generator(const Options& o, const artgen::Manifest& m, const artgen::Words& w,
              const artgen::TextMeasure& t, artgen::Outputs* outputs)
        : _o(o), _manifest(m), _words(w), _measure(t), _outputs(outputs) {}

    // Draws the images in two rounds: first those that show no other image.
    bool drawAll(const std::vector<Image>& images, std::string* error) {
        std::vector<const Image*> rounds[2];
        for (const Image& image : images) {
            const bool late = image.entry->source != "qrencode" &&
                              artgen::drawingUsesFrames(_o.art + "/" + image.entry->source);
            rounds[late ? 1 : 0].push_back(&image);
        }
        for (const auto& round : rounds) {
            std::vector<artgen::Job> jobs;
            for (const Image* image : round) {
                if (!jobFor(*image, &jobs, error)) return false;
            }
            if (!run(jobs, error)) return false;
            for (const Image* image : round)
                _drawn[image->folder][image->member.name] = _o.out + "/" + image->path();
        }
        return true;
    }

    // Checks the words of every image with words: clear of the drawing's other marks (the
    // image drawn once more without them), open and standing out from their ground (each
    // word the image shows drawn once more without its fill). All that fails is named.
    bool checkWords(const std::vector<Image>& images, std::string* error) {
        std::vector<Worded> worded;
        for (const Image& image : images) {
            if (image.entry->source != "qrencode" &&
                artgen::drawingHasWords(_o.art + "/" + image.entry->source))
                worded.push_back({&image, {}, {}, {}});
        }
        std::vector<Wanted> wanted;
        for (Worded& w : worded) {
            wanted.push_back({w.image, artgen::Show::bare, -1, nullptr});
            wanted.push_back({w.image, artgen::Show::probe, -1, &w.laid});
        }
        std::vector<artgen::Picture> first, second;
        if (!drawPictures(wanted, "a", &first, error)) return false;
        std::string crowded;
        std::vector<Reading> readings;
        for (size_t i = 0; i < worded.size(); ++i) {
            Worded& w = worded[i];
            const std::string where = "\n  " + shown(*w.image) + ": ";
            std::string why;
            w.bare = std::move(first[2 * i]);
            if (!artgen::loadPicture(_o.out + "/" + w.image->path(), &w.drawn)) {
                *error = "cannot read " + inQuotes(_o.out + "/" + w.image->path());
                return false;
            }
            if (!artgen::checkWordSpace(w.drawn, w.bare, kWordSpace, &why)) crowded += where + why;
            addReadings(w, first[2 * i + 1], &readings);
        }
        wanted.clear();
        for (const Reading& r : readings) {
            wanted.push_back({r.worded->image, artgen::Show::underWord, r.word, nullptr});
            if (!r.alone) wanted.push_back({r.worded->image, artgen::Show::withoutWord, r.word, nullptr});
        }
        if (!drawPictures(wanted, "b", &second, error)) return false;
        size_t next = 0;
        for (Reading& r : readings) {
            r.under = &second[next++];
            r.without = r.alone ? &r.worded->bare : &second[next++];
        }
        std::string closed, pale, report;
        for (const Reading& r : readings) judge(r, &closed, &pale, &report);
        if (!writeText(_o.out + "/words.txt", report, error)) return false;
        if (!crowded.empty()) *error += "words crowded by the drawing's other marks:" + crowded;
        if (!closed.empty())
            *error += std::string(error->empty() ? "" : "\n") + "words that close up:" + closed;
        if (!pale.empty()) *error += std::string(error->empty() ? "" : "\n") + "words too pale:" + pale;
        return error->empty();
    }

private:
    // An image as a line names it: its path under the output folder and its drawing.
    static std::string shown(const Image& image) {
        return escaped(image.path()) + " (" + escaped(image.entry->source) + ")";
    }

    bool run(const std::vector<artgen::Job>& jobs, std::string* error) {
        const int parallel =
            _o.jobs > 0 ? _o.jobs : static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
        return artgen::runJobs(jobs, parallel, {"FONTCONFIG_FILE=" + _o.fontsConfFile}, error);
    }

    // The SVG that draws a picture of an image (`laid` receives its words).
    bool svgFor(const Image& image, artgen::Show show, int word, std::string* svg, std::string* error,
                artgen::Laid* laid = nullptr) {
        std::map<std::string, std::string> frames = _drawn["frames/common"];
        for (const auto& f : _drawn[image.folder]) frames[f.first] = f.second;
        artgen::DrawingRequest request;
        request.drawingPath = _o.art + "/" + image.entry->source;
        request.width = image.entry->width;
        request.height = image.entry->height;
        request.classes = classesOf(image);
        request.language = image.language;
        request.words = &_words;
        request.measure = &_measure;
        request.frames = &frames;
        request.show = show;
        request.word = word;
        return artgen::prepareDrawing(request, svg, error, laid);
    }

    // The job that draws an image.
    bool jobFor(const Image& image, std::vector<artgen::Job>* jobs, std::string* error) {
        const std::string png = _o.out + "/" + image.path();
        const artgen::Entry& entry = *image.entry;
        if (entry.source == "qrencode") {
            auto url = _manifest.settings.find(entry.variant);
            if (url == _manifest.settings.end()) {
                *error = toolcommand::fileLine(_manifest.file, entry.line) + ": no setting " +
                         inQuotes("@" + entry.variant);
                return false;
            }
            artgen::Job job{{"qrencode"}, escaped(image.path()), "", ""};
            for (const char* o : kQrOptions) job.argv.push_back(o);
            job.argv.insert(job.argv.end(), {"-o", png, url->second});
            jobs->push_back(std::move(job));
            return true;
        }
        std::string svg;
        if (!svgFor(image, artgen::Show::all, -1, &svg, error)) return false;
        const std::string svgPath = _o.out + "/svg/" + image.path() + ".svg";
        if (!writeText(svgPath, svg, error)) return false;
        // What rsvg-convert says of the SVG file it reads is said of the drawing it was made from.
        jobs->push_back({{"rsvg-convert", "-f", "png", "-o", png, svgPath},
                         escaped(image.path()),
                         svgPath,
                         _o.art + "/" + entry.source});
        return true;
    }

    // Draws the pictures the word checks want, on sheets of one drawing and kind each
    // (Sheet.h), and cuts them out into *out in the order wanted. `round` keeps the sheets of
    // each round apart in sheets/.
    bool drawPictures(const std::vector<Wanted>& wanted, const std::string& round,
                      std::vector<artgen::Picture>* out, std::string* error) {
        static const char* const kKinds[] = {"all", "bare", "probe", "under", "without"};
        struct Sheet {
            std::string png;
            std::vector<size_t> members;
            std::vector<artgen::SheetCell> cells;
        };
        std::map<std::pair<std::string, int>, std::vector<size_t>> groups;  // drawing, kind -> wanted
        std::vector<std::string> svgs(wanted.size());
        for (size_t i = 0; i < wanted.size(); ++i) {
            const Wanted& w = wanted[i];
            if (!svgFor(*w.image, w.show, w.word, &svgs[i], error, w.laid)) return false;
            groups[{w.image->entry->source, static_cast<int>(w.show)}].push_back(i);
        }
        std::vector<Sheet> sheets;
        std::vector<artgen::Job> jobs;
        std::vector<std::pair<std::string, std::string>> files;  // SVG path, its text
        std::vector<std::string> names;                          // under the output folder
        for (const auto& [group, members] : groups) {
            for (size_t at = 0; at < members.size();) {
                Sheet sheet;
                std::vector<std::string> parts;
                for (int height = 0;
                     at < members.size() &&
                     (parts.empty() || height + wanted[members[at]].image->entry->height <= kSheetHeight);
                     ++at) {
                    height += wanted[members[at]].image->entry->height;
                    sheet.members.push_back(members[at]);
                    parts.push_back(std::move(svgs[members[at]]));
                }
                std::string svg;
                if (!artgen::stackDrawings(parts, &svg, &sheet.cells, error)) return false;
                const std::string name = round + std::to_string(sheets.size()) + "-" +
                                         fs::path(group.first).stem().string() + "-" + kKinds[group.second];
                const std::string svgPath = _o.out + "/svg/sheets/" + name + ".svg";
                sheet.png = _o.out + "/sheets/" + name + ".png";
                names.insert(names.end(), {"svg/sheets/" + name + ".svg", "sheets/" + name + ".png"});
                jobs.push_back({{"rsvg-convert", "-f", "png", "-o", sheet.png, svgPath},
                                escaped("sheets/" + name),
                                svgPath,
                                _o.art + "/" + group.first});
                files.emplace_back(svgPath, std::move(svg));
                sheets.push_back(std::move(sheet));
            }
        }
        // Recorded before they are written, as every file it makes.
        if (!_outputs->claim(names, error)) return false;
        for (const auto& file : files)
            if (!writeText(file.first, file.second, error)) return false;
        if (!run(jobs, error)) return false;
        out->assign(wanted.size(), {});
        for (const Sheet& sheet : sheets) {
            artgen::Picture whole;
            if (!artgen::loadPicture(sheet.png, &whole)) {
                *error = "cannot read " + inQuotes(sheet.png);
                return false;
            }
            for (size_t k = 0; k < sheet.members.size(); ++k)
                (*out)[sheet.members[k]] = artgen::cut(whole, sheet.cells[k]);
        }
        return true;
    }

    // The words an image shows (its probe), but for a copy of a word drawn under the same word
    // (its drop): that is part of the word's ground.
    static void addReadings(const Worded& w, const artgen::Picture& probe, std::vector<Reading>* out) {
        const auto& words = w.laid.words;
        const std::vector<bool> shown = artgen::wordsShown(probe, static_cast<int>(words.size()));
        const long count = std::count(shown.begin(), shown.end(), true);
        for (size_t i = 0; i < words.size(); ++i) {
            bool covered = false;
            for (size_t j = i + 1; j < words.size(); ++j) covered |= shown[j] && words[j].key == words[i].key;
            if (shown[i] && !covered) out->push_back({&w, static_cast<int>(i), count == 1, nullptr, nullptr});
        }
    }

    // Reads one word: its figures go to the report, a refusal to `closed` or `pale`.
    void judge(const Reading& r, std::string* closed, std::string* pale, std::string* report) const {
        const Image& image = *r.worded->image;
        const artgen::LaidWord& word = r.worded->laid.words[static_cast<size_t>(r.word)];
        // The report is a file, read as written (Chinese included); a line escapes the word.
        const std::string head = image.path() + " (" + image.entry->source + "): \"" + word.text + "\" (" +
                                 word.key + ", " + number(word.size) + " points) ";
        const std::string where = "\n  " + shown(image) + ": " + inQuotes(word.text) + " (" +
                                  escaped(word.key) + ", " + number(word.size) + " points) ";
        artgen::Rgba ground;
        const bool grounded = artgen::parseHex(r.worded->laid.ground, &ground);
        artgen::TextMeasure::Ink plain;
        artgen::WordReading read;
        std::string why;
        if (!_measure.plainInk(word.text, image.language, word.size, &plain) ||
            !artgen::readWord({&r.worded->drawn, r.without, r.under}, plain, grounded ? &ground : nullptr,
                              _rules, &read, &why)) {
            *pale += where + (why.empty() ? "cannot be measured" : why);
            return;
        }
        const double leastOpen = _rules.leastOpen * read.plainOpen;
        const double leastContrast =
            word.size < _rules.largeText ? _rules.leastContrastSmall : _rules.leastContrast;
        const std::string figures = percent(read.open) + " of its glyphs open, " + percent(read.plainOpen) +
                                    " drawn plainly (needs " + percent(leastOpen) + "); " +
                                    artgen::hex(read.colour) + " stands out " + ratio(read.contrast) +
                                    " from its ground (needs " + ratio(leastContrast) + ")";
        *report += head + figures + "\n";
        if (read.open < leastOpen) *closed += where + figures;
        if (read.contrast < leastContrast) *pale += where + figures;
    }

    const Options& _o;
    const artgen::Manifest& _manifest;
    const artgen::Words& _words;
    const artgen::TextMeasure& _measure;
    artgen::Outputs* _outputs;
    const artgen::LegibilityRules _rules;
    std::map<std::string, std::map<std::string, std::string>> _drawn;  // folder -> name -> png
};

bool checkSizes(const std::vector<Image>& images, const std::string& out, std::string* error) {
    std::string wrong;
    for (const Image& image : images) {
        int w = 0, h = 0;
        if (!artgen::pngSize(out + "/" + image.path(), &w, &h)) {
            wrong += "\n  " + escaped(image.path()) + ": no PNG written";
        } else if (w != image.entry->width || h != image.entry->height) {
            wrong += "\n  " + escaped(image.path()) + ": " + std::to_string(w) + "x" + std::to_string(h) +
                     ", the manifest says " + std::to_string(image.entry->width) + "x" +
                     std::to_string(image.entry->height);
        }
    }
    if (wrong.empty()) return true;
    *error = "images of the wrong size:" + wrong;
    return false;
}

// What a run writes under the output folder before the word checks: each image, its loose copy
// and the SVG file it is drawn from.
std::vector<std::string> namesMade(const std::vector<Image>& images) {
    std::vector<std::string> names;
    for (const Image& image : images) {
        for (const std::string& file : filesOf(image)) names.push_back(file);
        if (image.entry->source != "qrencode") names.push_back("svg/" + image.path() + ".svg");
    }
    return names;
}

// Frames marked "loose" are also staged as files of their own, each copied whole or not at all.
bool copyLooseFrames(const std::vector<Image>& images, const std::string& out, std::string* error) {
    for (const Image& image : images) {
        if (!image.entry->alsoLoose) continue;
        std::string bytes;
        if (!readText(out + "/" + image.path(), &bytes, error)) return false;
        if (!writeText(out + "/loose/" + image.member.name, bytes, error)) return false;
    }
    return true;
}

// The failure as it is: the word checks' report lists every word refused, a line each; a
// failed read or write is one line. Every line is escaped and bounded (printable).
int failed(const std::string& error) {
    std::fprintf(stderr, "artgen: %s\n", printable(error).c_str());
    return toolcommand::kFailed;
}

// What it left of others' in its step folders, said once the run is over.
void sayLeft(const artgen::Outputs& outputs) {
    const std::string left = outputs.leftAlone();
    if (!left.empty()) std::printf("artgen: %s\n", printable(left).c_str());
}

int run(Options o) {
    std::string manifestText, wordsText, fontsConf, error;
    // Fontconfig only warns of a configuration it cannot read, and rsvg-convert then sets the
    // words in whatever faces the machine has.
    if (!readText(o.art + "/manifest.txt", &manifestText, &error) ||
        !readText(o.art + "/words.txt", &wordsText, &error) || !readText(o.fontsConf, &fontsConf, &error) ||
        !artgen::loadFontsConf(o.fontsConf, &o.fontsConfFile, &error))
        return failed(error);
    artgen::Manifest manifest;
    artgen::Words words;
    artgen::TextMeasure measure;
    std::vector<Image> images;
    bool ok = artgen::parseManifest(manifestText, o.art + "/manifest.txt", &manifest, &error) &&
              artgen::parseWords(wordsText, o.art + "/words.txt", &words, &error) &&
              measure.open(o.latinFace, o.chineseFace, &error) &&
              listImages(manifest, o.art, &images, &error) && anyImage(images, o.art, &error);
    if (!ok) return failed(error);
    // Nothing of the output folder is touched before the inputs are read, and nothing it did not
    // make is removed (Outputs.h).
    artgen::Outputs outputs(o.out);
    const bool prepared = outputs.prepare(namesMade(images), &error);
    Generator generator(o, manifest, words, measure, &outputs);
    ok = prepared && generator.drawAll(images, &error) && checkSizes(images, o.out, &error) &&
         generator.checkWords(images, &error) && copyLooseFrames(images, o.out, &error);
    if (!ok) {
        // All or none: a picture drawn beside one that failed would be the next build's input;
        // words.txt, the checks' report, stays.
        if (!prepared) return failed(error);
        outputs.removeMade();
        const int status = failed(error);
        sayLeft(outputs);
        return status;
    }
    std::printf("artgen: %zu images into %s\n", images.size(), inQuotes(o.out).c_str());
    sayLeft(outputs);
    return toolcommand::kDone;
}

}  // namespace

int main(int argc, char** argv) {
    const toolcommand::Tool tool("artgen", kUsage);
    Options options;
    const int parsed = parseOptions(tool, argc, argv, &options);
    if (parsed != toolcommand::kGoOn) return parsed;
    return run(options);
}
