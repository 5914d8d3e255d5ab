// artgen: draws the game's art from the drawings in assets/art/.
//
//   artgen --art DIR --out DIR --fonts-conf FILE --latin-face FILE --chinese-face FILE [--jobs N]
//
// Reads DIR/manifest.txt and DIR/words.txt and writes, under the output folder:
//   frames/common/, frames/english/, frames/chinese/, frames/cnt/   the frames of each sheet
//   loose/                                                          the loose image files
//   svg/                                                            what was rasterised
// Every image of the manifest that lives in a sheet or as a loose file is drawn from its
// drawing with rsvg-convert (text through FONTCONFIG_FILE, which sees only the project's
// faces), or made with qrencode; each result must have the manifest's size. Words set in art
// must keep clear of the drawing's other marks (WordSpace.h): each drawing with words is
// drawn once more without them (svg/bare/, bare/) to compare. The output folders are emptied
// first, so a name taken out of the manifest leaves nothing behind.
// Exit status: 0 drawn, 1 failed, 2 bad usage.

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
#include <system_error>
#include <vector>

#include "Drawing.h"
#include "Jobs.h"
#include "Manifest.h"
#include "WordSpace.h"
#include "Words.h"

namespace fs = std::filesystem;

namespace {

struct Options {
    std::string art, out, fontsConf, latinFace, chineseFace;
    int jobs = 0;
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

bool readText(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

int usage() {
    std::fprintf(stderr,
                 "usage: artgen --art DIR --out DIR --fonts-conf FILE --latin-face FILE --chinese-face FILE "
                 "[--jobs N]\n");
    return 2;
}

bool parseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--art")
            o->art = value;
        else if (key == "--out")
            o->out = value;
        else if (key == "--fonts-conf")
            o->fontsConf = value;
        else if (key == "--latin-face")
            o->latinFace = value;
        else if (key == "--chinese-face")
            o->chineseFace = value;
        else if (key == "--jobs")
            o->jobs = std::atoi(value);
        else
            return false;
    }
    return argc % 2 == 1 && !o->art.empty() && !o->out.empty() && !o->fontsConf.empty() &&
           !o->latinFace.empty() && !o->chineseFace.empty();
}

// The images of the manifest, each in its folder.
bool listImages(const artgen::Manifest& manifest, std::vector<Image>* out, std::string* error) {
    for (const artgen::Entry& entry : manifest.entries) {
        const bool drawn = entry.place == "common" || entry.place == "lang" || entry.place == "loose";
        if (!drawn) continue;
        if (entry.width == 0) {
            *error = "manifest:" + std::to_string(entry.line) + ": \"" + entry.name + "\" needs a size";
            return false;
        }
        std::vector<artgen::Member> members;
        if (!artgen::expandEntry(entry, &members, error)) return false;
        for (const artgen::Member& m : members) {
            if (entry.place == "lang") {
                for (const char* language : artgen::kLanguages)
                    out->push_back({&entry, m, sheetFolderFor(language), language});
            } else {
                out->push_back(
                    {&entry, m, entry.place == "loose" ? "loose" : "frames/common", entry.language});
            }
        }
    }
    return true;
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

class Generator {
public:
    Generator(const Options& o, const artgen::Manifest& m, const artgen::Words& w,
              const artgen::TextMeasure& t)
        : _o(o), _manifest(m), _words(w), _measure(t) {}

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
                if (!jobFor(*image, false, &jobs, error)) return false;
            }
            if (!run(jobs, error)) return false;
            for (const Image* image : round)
                _drawn[image->folder][image->member.name] = _o.out + "/" + image->path();
        }
        return true;
    }

    // Draws every image with words once more without them and compares the two.
    bool checkWords(const std::vector<Image>& images, std::string* error) {
        std::vector<const Image*> worded;
        std::vector<artgen::Job> jobs;
        for (const Image& image : images) {
            if (image.entry->source == "qrencode" ||
                !artgen::drawingHasWords(_o.art + "/" + image.entry->source))
                continue;
            worded.push_back(&image);
            if (!jobFor(image, true, &jobs, error)) return false;
        }
        if (!run(jobs, error)) return false;
        std::string crowded;
        for (const Image* image : worded) {
            std::string why;
            if (!artgen::checkWordSpace(_o.out + "/" + image->path(), _o.out + "/bare/" + image->path(),
                                        kWordSpace, &why))
                crowded += "\n  " + image->path() + " (" + image->entry->source + "): " + why;
        }
        if (crowded.empty()) return true;
        *error = "words crowded by the drawing's other marks:" + crowded;
        return false;
    }

private:
    bool run(const std::vector<artgen::Job>& jobs, std::string* error) {
        const int parallel =
            _o.jobs > 0 ? _o.jobs : static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
        return artgen::runJobs(jobs, parallel, {"FONTCONFIG_FILE=" + _o.fontsConf}, error);
    }

    // The job that draws an image, or (bare) the same drawing without its words.
    bool jobFor(const Image& image, bool bare, std::vector<artgen::Job>* jobs, std::string* error) {
        const std::string png = _o.out + (bare ? "/bare/" : "/") + image.path();
        const artgen::Entry& entry = *image.entry;
        if (entry.source == "qrencode") {
            auto url = _manifest.settings.find(entry.variant);
            if (url == _manifest.settings.end()) {
                *error = "manifest:" + std::to_string(entry.line) + ": no setting \"@" + entry.variant + "\"";
                return false;
            }
            artgen::Job job{{"qrencode"}, image.member.name};
            for (const char* o : kQrOptions) job.argv.push_back(o);
            job.argv.insert(job.argv.end(), {"-o", png, url->second});
            jobs->push_back(std::move(job));
            return true;
        }
        std::map<std::string, std::string> frames = _drawn["frames/common"];
        for (const auto& f : _drawn[image.folder]) frames[f.first] = f.second;
        artgen::DrawingRequest request;
        request.drawingPath = _o.art + "/" + entry.source;
        request.width = entry.width;
        request.height = entry.height;
        request.classes = classesOf(image);
        request.language = image.language;
        request.words = &_words;
        request.measure = &_measure;
        request.frames = &frames;
        request.hideWords = bare;
        std::string svg;
        if (!artgen::prepareDrawing(request, &svg, error)) return false;
        const std::string svgPath = _o.out + (bare ? "/svg/bare/" : "/svg/") + image.path() + ".svg";
        if (!writeText(svgPath, svg)) {
            *error = "cannot write \"" + svgPath + "\"";
            return false;
        }
        jobs->push_back({{"rsvg-convert", "-f", "png", "-o", png, svgPath}, image.path()});
        return true;
    }

    const Options& _o;
    const artgen::Manifest& _manifest;
    const artgen::Words& _words;
    const artgen::TextMeasure& _measure;
    std::map<std::string, std::map<std::string, std::string>> _drawn;  // folder -> name -> png
};

bool checkSizes(const std::vector<Image>& images, const std::string& out, std::string* error) {
    std::string wrong;
    for (const Image& image : images) {
        int w = 0, h = 0;
        if (!artgen::pngSize(out + "/" + image.path(), &w, &h)) {
            wrong += "\n  " + image.path() + ": no PNG written";
        } else if (w != image.entry->width || h != image.entry->height) {
            wrong += "\n  " + image.path() + ": " + std::to_string(w) + "x" + std::to_string(h) +
                     ", the manifest says " + std::to_string(image.entry->width) + "x" +
                     std::to_string(image.entry->height);
        }
    }
    if (wrong.empty()) return true;
    *error = "images of the wrong size:" + wrong;
    return false;
}

bool prepareFolders(const std::string& out, std::string* error) {
    std::error_code ec;
    for (const char* sub : {"frames", "loose", "svg", "bare"}) fs::remove_all(out + "/" + sub, ec);
    for (const char* sub : {"frames/common",
                            "frames/english",
                            "frames/chinese",
                            "frames/cnt",
                            "loose",
                            "svg/frames/common",
                            "svg/frames/english",
                            "svg/frames/chinese",
                            "svg/frames/cnt",
                            "svg/loose",
                            "bare/frames/common",
                            "bare/frames/english",
                            "bare/frames/chinese",
                            "bare/frames/cnt",
                            "bare/loose",
                            "svg/bare/frames/common",
                            "svg/bare/frames/english",
                            "svg/bare/frames/chinese",
                            "svg/bare/frames/cnt",
                            "svg/bare/loose"}) {
        fs::create_directories(out + "/" + sub, ec);
        if (ec) {
            *error = "cannot make \"" + out + "/" + sub + "\" (" + ec.message() + ")";
            return false;
        }
    }
    return true;
}

// Frames marked "loose" are also staged as files of their own.
bool copyLooseFrames(const std::vector<Image>& images, const std::string& out, std::string* error) {
    for (const Image& image : images) {
        if (!image.entry->alsoLoose) continue;
        std::error_code ec;
        fs::copy_file(out + "/" + image.path(), out + "/loose/" + image.member.name,
                      fs::copy_options::overwrite_existing, ec);
        if (ec) {
            *error = "cannot copy \"" + image.path() + "\" (" + ec.message() + ")";
            return false;
        }
    }
    return true;
}

int run(const Options& o) {
    std::string manifestText, wordsText, error;
    if (!readText(o.art + "/manifest.txt", &manifestText) || !readText(o.art + "/words.txt", &wordsText)) {
        std::fprintf(stderr, "artgen: cannot read the manifest or the word table in %s\n", o.art.c_str());
        return 1;
    }
    artgen::Manifest manifest;
    artgen::Words words;
    artgen::TextMeasure measure;
    std::vector<Image> images;
    bool ok = artgen::parseManifest(manifestText, &manifest, &error) &&
              artgen::parseWords(wordsText, &words, &error) &&
              measure.open(o.latinFace, o.chineseFace, &error) && listImages(manifest, &images, &error) &&
              prepareFolders(o.out, &error);
    Generator generator(o, manifest, words, measure);
    ok = ok && generator.drawAll(images, &error) && checkSizes(images, o.out, &error) &&
         generator.checkWords(images, &error) && copyLooseFrames(images, o.out, &error);
    if (!ok) {
        std::fprintf(stderr, "artgen: %s\n", error.c_str());
        return 1;
    }
    std::printf("artgen: %zu images into %s\n", images.size(), o.out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, &options)) return usage();
    return run(options);
}
