#pragma once
// The resource check: does the build hold every resource the game names, and every one the
// art manifest (assets/art/manifest.txt) promises, in the right place and shape?
//
// It reads the manifest on its own (it does not share the generator's reader, so a fault in
// one is not hidden by the same fault in the other), takes the resource names out of the
// game's sources (string literals ending in .png, .plist, .fnt, .ttf or .mp3; printf
// patterns are expanded by the manifest's value lists) and compares both with what the
// build made: the files of the resource pack and of the loose resource folder, and the
// frames of each sprite sheet with their sizes and colours.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rescheck {

struct Entry {
    std::string name;
    std::string place;
    int width = 0, height = 0;
    std::string source;  // the drawing or the producer
    bool plain = false;
    bool alsoLoose = false;
    std::vector<std::vector<std::string>> values;  // with=...
    int line = 0;
};

// False with "manifest line N: reason".
bool parseManifest(const std::string& text, std::vector<Entry>* out, std::string* error);

// The names an entry stands for (the pattern formatted with every combination of values).
std::vector<std::string> namesOf(const Entry& entry);

struct SourceName {
    std::string name;
    std::string where;  // file:line
};

// String literals naming resources in the .cpp and .h files under a folder.
std::vector<SourceName> sourceNames(const std::string& folder);
// The same for one text (comments are skipped).
std::vector<SourceName> namesInText(const std::string& text, const std::string& file);

struct Frame {
    int width = 0, height = 0;
    bool oneColour = false;  // its opaque pixels are all (nearly) one colour
};

struct Built {
    std::function<bool(const std::string&)> hasFile;             // a pack entry or a loose file
    std::map<std::string, std::map<std::string, Frame>> sheets;  // sheet -> frame -> shape
};

// What a build tree holds: FileUtils over <binDir>/res (the pack and the loose files) and
// every sheet the manifest lists. False with the reason when the pack cannot be read.
bool collectBuilt(const std::string& binDir, const std::vector<Entry>& manifest, Built* out,
                  std::string* error);

struct Report {
    std::vector<std::string> failures;
    std::vector<std::string> notes;  // printed, not failed
};

Report check(const std::vector<Entry>& manifest, const std::vector<SourceName>& sources, const Built& built);

// Whether the opaque pixels of an RGBA block (rows of `stride` bytes) are all within a few
// steps of one colour; with nothing opaque, the pixels at least half covered count.
bool isOneColour(const unsigned char* rgba, int width, int height, int stride);

}  // namespace rescheck
