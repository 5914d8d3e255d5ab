// Index: the manifest; names in the game's sources; what the build holds; the check.

#include "ResourceCheck.h"

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/files/FileUtils.h"
#include "core/files/FileUtilsLinux.h"
#include "core/util/Value.h"

namespace rescheck {

namespace {

// Sheet names double as keys of Built::sheets, which collectBuilt fills from the manifest's
// "sheet" entries, so the spelling here has to match the manifest exactly.
const char* const kCommonSheet = "common.plist";
// Every "lang" entry is looked up in each of these sheets. A language sheet left out of this list
// would not be required to hold the "lang" frames.
const char* const kLanguageSheets[] = {"english.plist", "chinese.plist", "cnt.plist"};
const char* const kExtensions[] = {".png", ".plist", ".fnt", ".ttf", ".ttc", ".mp3"};

// Cuts text at each separator and keeps empty parts. An empty text gives no parts at all, not one
// empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // getline reports nothing after a final separator, so the empty last part is added by hand:
    // "a|" becomes "a" and "".
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The comparison is case-sensitive, and something must stand before the extension: "a.png" passes,
// a bare ".png" does not.
bool isResourceName(const std::string& s) {
    for (const char* e : kExtensions) {
        if (endsWith(s, e) && s.size() > std::strlen(e)) return true;
    }
    return false;
}

// Any percent sign makes a pattern here, while namesOf replaces only %d and %s.
bool isPattern(const std::string& name) {
    return name.find('%') != std::string::npos;
}

}  // namespace

// --- the manifest ------------------------------------------------------------------------------

bool parseManifest(const std::string& text, std::vector<Entry>* out, std::string* error) {
    // Appends to *out as it reads and stops at the first bad line. After a false return, *out
    // still holds the entries read before that line.
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> t;
        for (std::string w; words >> w;) t.push_back(w);
        // Words read by >> are never empty, so t[0][0] exists once t has an element. Lines
        // starting with '@' are passed over but still counted in the line numbers.
        if (t.empty() || t[0][0] == '@') continue;
        // The four required fields are name, place, size and source; options follow in any order.
        if (t.size() < 4) {
            *error = "manifest line " + std::to_string(number) + ": too few fields";
            return false;
        }
        Entry e;
        e.line = number;
        e.name = t[0];
        e.place = t[1];
        // "64x32" sets width 64 and height 32. A "-" leaves both at the defaults of Entry.
        if (t[2] != "-" && std::sscanf(t[2].c_str(), "%dx%d", &e.width, &e.height) != 2) {
            *error = "manifest line " + std::to_string(number) + ": bad size \"" + t[2] + "\"";
            return false;
        }
        // Only the part before the first ':' is kept, so "tool:a" and "tool:b" share the source
        // "tool" and are later judged together as one producer.
        e.source = t[3].substr(0, t[3].find(':'));
        for (size_t i = 4; i < t.size(); ++i) {
            if (t[i] == "plain") e.plain = true;
            if (t[i] == "loose") e.alsoLoose = true;
            if (t[i].rfind("with=", 0) != 0) continue;
            // Commas separate the arguments, one list for each placeholder in order:
            // "with=1-3,a|b" gives {1,2,3} and {a,b}.
            for (const std::string& arg : split(t[i].substr(5), ',')) {
                std::vector<std::string> values;
                int low = 0, high = 0;
                char tail = 0;
                // The extra %c catches trailing text: "1-3" fills two fields and is a range, while
                // "1-3x" fills three and is taken as a literal value.
                if (arg.find('|') == std::string::npos &&
                    std::sscanf(arg.c_str(), "%d-%d%c", &low, &high, &tail) == 2) {
                    // Range values carry no leading zeros: "08-10" gives 8, 9 and 10. Zero-padded
                    // names need their values written out with '|'.
                    for (int v = low; v <= high; ++v) values.push_back(std::to_string(v));
                } else {
                    values = split(arg, '|');
                }
                e.values.push_back(values);
            }
        }
        out->push_back(std::move(e));
    }
    return true;
}

// Builds all combinations from left to right, starting from one empty prefix. "%d_%s.png" with
// {1,2} and {a,b} gives 1_a.png, 1_b.png, 2_a.png and 2_b.png. A name without placeholders comes
// back as itself, and an empty value list yields no names.
std::vector<std::string> namesOf(const Entry& entry) {
    std::vector<std::string> names{""};
    size_t arg = 0;
    for (size_t i = 0; i < entry.name.size(); ++i) {
        const char c = entry.name[i];
        const char next = i + 1 < entry.name.size() ? entry.name[i + 1] : 0;
        // A placeholder beyond the last value list is copied as plain text, so an entry without
        // values keeps its pattern unexpanded.
        if (c == '%' && (next == 'd' || next == 's') && arg < entry.values.size()) {
            std::vector<std::string> grown;
            for (const std::string& prefix : names) {
                for (const std::string& v : entry.values[arg]) grown.push_back(prefix + v);
            }
            names = grown;
            ++arg;
            // Steps over the d or s, which would otherwise be added to each name.
            ++i;
        } else {
            for (std::string& n : names) n += c;
        }
    }
    return names;
}

// --- names in the game's sources ---------------------------------------------------------------

std::vector<SourceName> namesInText(const std::string& text, const std::string& file) {
    // A small scanner that steps over comments and character literals, so that quotes inside them
    // do not open a string. Adjacent string literals are not joined; each is judged alone.
    std::vector<SourceName> found;
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            // The skip stops on the newline and the outer loop then steps past it, so the line has
            // to be counted here.
            ++line;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            for (i += 2; i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/'); ++i)
                line += text[i] == '\n';
            ++i;
        } else if (c == '\'') {
            // A backslash advances one extra character, so an escaped apostrophe does not end the
            // literal.
            for (++i; i < text.size() && text[i] != '\''; ++i) i += text[i] == '\\';
        } else if (c == '"') {
            std::string literal;
            for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
                // Drops the backslash and keeps the next character as it is, so an escaped quote
                // joins the literal instead of ending it.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                literal += text[i];
            }
            if (isResourceName(literal)) found.push_back({literal, file + ":" + std::to_string(line)});
        }
    }
    return found;
}

std::vector<SourceName> sourceNames(const std::string& folder) {
    std::vector<SourceName> all;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // With the error code overload, a folder that cannot be opened gives an empty range instead of
    // an exception, and the result is then an empty list.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        const std::string ext = entry.path().extension().string();
        if (ext == ".cpp" || ext == ".h") files.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the report in the same order from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        // Paths are shown from the folder's parent, so for a folder "game/src" the file a.cpp
        // appears as "src/a.cpp".
        const std::string shown =
            std::filesystem::relative(path, std::filesystem::path(folder).parent_path()).string();
        for (SourceName& n : namesInText(text.str(), shown)) all.push_back(std::move(n));
    }
    return all;
}

// --- what the build holds ----------------------------------------------------------------------

bool isOneColour(const unsigned char* rgba, int width, int height, int stride) {
    // Tries the fully opaque pixels first and falls back to a lower alpha only when no pixel
    // reached the higher one. Soft edges therefore do not count as a second colour while opaque
    // pixels exist.
    for (const int minimumAlpha : {255, 128, 1}) {
        const unsigned char* first = nullptr;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // stride is the byte length of a whole row of the buffer, which lets a frame be
                // examined in place inside a larger sheet.
                const unsigned char* p = rgba + static_cast<size_t>(y) * stride + x * 4;
                if (p[3] < minimumAlpha) continue;
                if (!first) first = p;
                for (int k = 0; k < 3; ++k) {
                    // Each channel is compared with the first counted pixel, not with its
                    // neighbour, so a slow gradient still adds up: against 100, a value of 108
                    // passes and 109 does not.
                    if (std::abs(int(p[k]) - int(first[k])) > 8) return false;
                }
            }
        }
        if (first) return true;
    }
    return true;  // nothing drawn at all
}

namespace {

bool decodePng(const ge2d::ByteBuffer& data, std::vector<unsigned char>* pixels, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (data.isNull() ||
        !png_image_begin_read_from_memory(&image, data.getBytes(), static_cast<size_t>(data.getSize())))
        return false;
    // Has to be set between the two libpng calls: it makes the output four bytes per pixel
    // whatever the file holds, and PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGBA;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    pixels->resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which is why readSheet can count width * 4
    // bytes per row.
    return png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) != 0;
}

// Reads the sheet's frame list, decodes its texture once and measures every frame against those
// pixels. Frames accepted before a bad one stay in *out when this returns false.
bool readSheet(ge2d::FileUtils* files, const std::string& sheet, std::map<std::string, Frame>* out,
               std::string* error) {
    ge2d::ValueMap dictionary = files->getValueMapFromFile(sheet);
    auto frames = dictionary.find("frames");
    auto metadata = dictionary.find("metadata");
    if (frames == dictionary.end() || metadata == dictionary.end()) {
        *error = sheet + " lists no frames";
        return false;
    }
    const ge2d::ValueMap& meta = metadata->second.asValueMap();
    auto textureName = meta.find("textureFileName");
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    if (textureName == meta.end() ||
        !decodePng(files->getDataFromFile(textureName->second.asString()), &pixels, &width, &height)) {
        *error = "the texture of " + sheet + " cannot be read";
        return false;
    }
    for (const auto& [name, value] : frames->second.asValueMap()) {
        const ge2d::ValueMap& frame = value.asValueMap();
        auto rect = frame.find("frame");
        int x = 0, y = 0, w = 0, h = 0;
        // Expects text such as "{{2,2},{64,32}}", position then size. The bounds test also
        // protects isOneColour, which reads the pixels directly: x 100 with width 64 in a texture
        // 128 wide reaches 164 and is refused.
        if (rect == frame.end() ||
            std::sscanf(rect->second.asString().c_str(), "{{%d,%d},{%d,%d}}", &x, &y, &w, &h) != 4 || x < 0 ||
            y < 0 || w < 1 || h < 1 || x + w > width || y + h > height) {
            *error = "frame " + name + " of " + sheet + " has no rectangle inside its texture";
            return false;
        }
        (*out)[name] = Frame{
            w, h, isOneColour(pixels.data() + (static_cast<size_t>(y) * width + x) * 4, w, h, width * 4)};
    }
    return true;
}

}  // namespace

bool collectBuilt(const std::string& binDir, const std::vector<Entry>& manifest, Built* out,
                  std::string* error) {
    const std::string resDir = binDir + "/res/";
    struct stat st;
    if (::stat((resDir + "game.data").c_str(), &st) != 0) {
        *error = "no resource pack at " + resDir + "game.data (build the assets first)";
        return false;
    }
    // The resource root is set after the old instance is dropped and before a new one is asked
    // for, and the search path is added before the pack is loaded. Keep this order.
    ge2d::FileUtils::destroyInstance();
    ge2d::FileUtilsLinux::setResourceRoot(binDir + "/");
    ge2d::FileUtils* files = ge2d::FileUtils::getInstance();
    files->addSearchPath("res/");
    files->loadResourcePack();
    // A name counts as built when it is in the pack or lies as a file under res/. The lambda holds
    // the raw FileUtils pointer, so Built is usable only as long as that instance exists.
    out->hasFile = [files, resDir](const std::string& name) {
        struct stat s;
        return files->isPackedFile(name) || ::stat((resDir + name).c_str(), &s) == 0;
    };
    for (const Entry& e : manifest) {
        // A missing sheet is no error at this point; checkManifest reports it as not built, and
        // the other sheets still get checked.
        if (e.place != "sheet" || !out->hasFile(e.name)) continue;
        if (!readSheet(files, e.name, &out->sheets[e.name], error)) return false;
    }
    return true;
}

// --- the check ---------------------------------------------------------------------------------

namespace {

class Checker {
public:
    // Indexes the manifest by pattern text and by expanded name. If two entries yield the same
    // name, the later one wins in _byName.
    Checker(const std::vector<Entry>& manifest, const Built& built) : _manifest(manifest), _built(built) {
        for (const Entry& e : manifest) {
            if (isPattern(e.name)) _patterns[e.name] = &e;
            for (const std::string& n : namesOf(e)) _byName[n] = &e;
            if (e.place == "font" || e.place == "sound") {
                // One built file is enough to mark a source as landed. If a source has three
                // sounds and one is present, the two absent ones become failures rather than
                // notes.
                for (const std::string& n : namesOf(e))
                    _landed[e.source] = _landed[e.source] || built.hasFile(n);
            }
        }
    }

    Report run(const std::vector<SourceName>& sources) {
        // Must come first: it fills _loadedByCode, which checkManifest reads to find unused names.
        checkSources(sources);
        checkManifest();
        checkSheets();
        return _report;
    }

private:
    void fail(const std::string& text) { _report.failures.push_back(text); }
    void note(const std::string& text) { _report.notes.push_back(text); }

    // Accepts null for a name the manifest lacks. The lookup with at() finds its key because
    // callers pass entries reached through an expanded name, and the constructor stored the source
    // while walking those same names.
    bool pending(const Entry* e) const {
        return e && (e->place == "font" || e->place == "sound") && !_landed.at(e->source);
    }

    bool isFrame(const std::string& name) const {
        for (const auto& sheet : _built.sheets) {
            if (sheet.second.count(name)) return true;
        }
        return false;
    }

    void checkSources(const std::vector<SourceName>& sources) {
        for (const SourceName& s : sources) {
            std::vector<std::string> names{s.name};
            if (isPattern(s.name)) {
                // The literal in the code must equal the manifest's name character for character,
                // placeholders included; only then can the value lists turn it into real names.
                auto p = _patterns.find(s.name);
                if (p == _patterns.end() || p->second->values.empty()) {
                    fail(s.name + " (" + s.where + "): a pattern without value lists in the manifest");
                    continue;
                }
                names = namesOf(*p->second);
            }
            for (const std::string& n : names) {
                // Recorded before any test, so a name that fails below is not also listed as
                // unused.
                _loadedByCode.insert(n);
                auto e = _byName.find(n);
                const Entry* entry = e == _byName.end() ? nullptr : e->second;
                // "runtime" entries are exempt from being in the build; other names may be
                // satisfied by a frame or by a file.
                if ((entry && entry->place == "runtime") || isFrame(n) || _built.hasFile(n)) continue;
                if (pending(entry)) {
                    note(n + " (" + s.where + "): waits for its producer \"" + entry->source + "\"");
                } else {
                    fail(n + " (" + s.where + "): the game names it but the build does not hold it");
                }
            }
        }
    }

    // Stops at a missing frame, but a wrong size and a single colour are separate findings and may
    // both be reported for one frame. "plain" in the manifest waives only the colour test.
    void checkFrame(const Entry& e, const std::string& name, const std::string& sheet) {
        auto s = _built.sheets.find(sheet);
        if (s == _built.sheets.end() || !s->second.count(name)) {
            fail(name + ": not a frame of " + sheet);
            return;
        }
        const Frame& f = s->second.at(name);
        if (f.width != e.width || f.height != e.height) {
            fail(name + " in " + sheet + ": " + std::to_string(f.width) + "x" + std::to_string(f.height) +
                 ", the manifest says " + std::to_string(e.width) + "x" + std::to_string(e.height));
        }
        if (f.oneColour && !e.plain) fail(name + " in " + sheet + ": its opaque pixels are all one colour");
    }

    void checkManifest() {
        std::vector<std::string> unused;
        for (const Entry& e : _manifest) {
            for (const std::string& n : namesOf(e)) {
                if (e.place == "common") checkFrame(e, n, kCommonSheet);
                if (e.place == "lang") {
                    // A language frame has to be in all the language sheets, with the same size in
                    // each.
                    for (const char* sheet : kLanguageSheets) checkFrame(e, n, sheet);
                }
                // The "loose" option asks for a separate file in addition to whatever the entry's
                // place demands, so a "common" entry can need both a frame and a file.
                const bool file = e.place == "loose" || e.place == "sheet" || e.place == "font" ||
                                  e.place == "sound" || e.alsoLoose;
                if (file && !_built.hasFile(n)) {
                    if (pending(&e)) {
                        note(n + ": waits for its producer \"" + e.source + "\"");
                    } else {
                        fail(n + ": in the manifest (line " + std::to_string(e.line) + ") but not built");
                    }
                }
                // Names no code loads are gathered into a single note and do not fail the check.
                if (e.place != "runtime" && !_loadedByCode.count(n)) unused.push_back(n);
            }
        }
        if (!unused.empty()) {
            std::string text = std::to_string(unused.size()) + " manifest names no code loads yet:";
            for (const std::string& n : unused) text += " " + n;
            note(text);
        }
    }

    // Goes the other way from checkManifest: starts from the frames actually built and looks for
    // those the manifest does not place there.
    void checkSheets() {
        for (const auto& [sheet, frames] : _built.sheets) {
            // Any sheet other than the common one is treated as a language sheet.
            const bool language = sheet != kCommonSheet;
            for (const auto& frame : frames) {
                const std::string& name = frame.first;
                auto e = _byName.find(name);
                const std::string place = language ? "lang" : "common";
                if (e == _byName.end() || e->second->place != place) {
                    fail(name + " of " + sheet + ": the manifest does not put it there");
                }
                // Tested only from the language side, so an overlap is reported once for each
                // language sheet that has it.
                if (language && _built.sheets.count(kCommonSheet) &&
                    _built.sheets.at(kCommonSheet).count(name)) {
                    fail(name + ": a frame of two sheets, " + std::string(kCommonSheet) + " and " + sheet);
                }
                for (const char* other : kLanguageSheets) {
                    auto o = _built.sheets.find(other);
                    // Sheets that were not built are passed over. A frame in english.plist and
                    // chinese.plist but not in cnt.plist is reported twice, once from each sheet
                    // that holds it.
                    if (language && o != _built.sheets.end() && !o->second.count(name)) {
                        fail(name + ": in " + sheet + " but missing from the language sheet " + other);
                    }
                }
            }
        }
    }

    // Held by reference, so the manifest and the build data must outlive the checker.
    const std::vector<Entry>& _manifest;
    const Built& _built;
    // The pointers lead into the elements of _manifest; adding or removing entries while a Checker
    // exists could leave them dangling.
    std::map<std::string, const Entry*> _patterns, _byName;
    // Keyed by source, not by file name: true once any font or sound of that source is in the
    // build.
    std::map<std::string, bool> _landed;
    std::set<std::string> _loadedByCode;
    Report _report;
};

}  // namespace

Report check(const std::vector<Entry>& manifest, const std::vector<SourceName>& sources, const Built& built) {
    return Checker(manifest, built).run(sources);
}

}  // namespace rescheck
