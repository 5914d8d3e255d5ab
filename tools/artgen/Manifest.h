#pragma once
// The art manifest (assets/art/manifest.txt) as the generator reads it: one resource a line,
// settings on lines that start with "@". The format is described at the top of the manifest.

#include <map>
#include <string>
#include <vector>

namespace artgen {

struct Entry {
    std::string name;   // a file or frame name, or a printf pattern (%d, %s)
    std::string place;  // common, lang, loose, sheet, font, sound, runtime
    int width = 0;      // in points; 0 when this tool does not draw it
    int height = 0;
    std::string source;   // drawing file, "qrencode", or the producer's name
    std::string variant;  // after ':' in the source
    bool nine = false;
    bool plain = false;
    bool alsoLoose = false;                      // a frame that is also staged as a loose file
    std::string language;                        // lang=en|zh|zht: a single-language drawing
    std::vector<std::vector<std::string>> with;  // values of each printf argument
    int line = 0;
};

struct Manifest {
    std::string file;  // as named, for the lines that name it
    std::map<std::string, std::string> settings;
    std::vector<Entry> entries;
};

// The most names one line stands for, all its values mixed: far more than the game's art.
constexpr size_t kMostNamesALine = 1024;

// Reads the text of the manifest `file`. False with "\"FILE\" line LINE: reason" in *error; a
// setting given twice is one (naming both lines), and so are an option given twice on one line
// ("lang=en lang=zh", "nine nine": the last was kept), a source with nothing after its ":" and
// a line that stands for more than kMostNamesALine names.
bool parseManifest(const std::string& text, const std::string& file, Manifest* out, std::string* error);

// One drawn image: the name after formatting, the argument values used.
struct Member {
    std::string name;
    std::vector<std::string> args;
};

// The names a (possibly patterned) entry stands for, in argument order (last argument
// fastest). False when the pattern and its value lists disagree.
bool expandEntry(const Entry& entry, std::vector<Member>* out, std::string* error);

// printf with %d and %s only (values given as text); false on any other conversion or a
// count mismatch.
bool formatName(const std::string& pattern, const std::vector<std::string>& args, std::string* out);

}  // namespace artgen
