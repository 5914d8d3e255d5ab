#pragma once
// ResourcePackBuilder: writes resource packs in the form FileUtils::loadResourcePack reads
// (see ResourcePack.h). The packres tool drives it; tests use it to make fixtures.
//
// Rules for what goes in:
//   - A file is keyed by its base name, so two files with the same base name are refused,
//     and so are two base names with the same CRC-32 (a reader could not tell them apart).
//   - The save-file names "kolva.data" and "kolva4.data" are refused: the reader looks
//     files up by base name, so a packed copy would shadow the player's saves.
//   - Sounds (*.mp3, *.ogg, *.wav, any case) stay out: the audio layer opens sounds by
//     path, and a packed sound would have no path. addFolder skips them; addFile refuses.
//   - Hidden files (base name starting with ".") are skipped by addFolder.
//   - A "*.png" must start with the PNG signature, which is stored without it.
// Every refusal logs one "PACK:" line and makes the builder's result false; nothing is
// written while any refusal stands.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ge2d {

class ResourcePackBuilder {
public:
    // Adds one file's bytes under the base name of `path`. False when a rule refuses it.
    bool addFile(const std::string& path, std::vector<unsigned char> bytes);
    // Adds every file under a folder (recursively, in name order), skipping sounds, hidden
    // files and the path given as `exclude` (the pack itself when it is written into the
    // folder it packs). Only a folder itself is walked; every other entry is read as a file: a
    // symbolic link to a regular file is packed with its target's bytes, and an entry that
    // reads as no regular file (a link to nothing, to a folder or in a loop, a pipe, a device)
    // is refused by its name. False when any file was refused or unreadable.
    bool addFolder(const std::string& folder, const std::string& exclude = "");

    // Whether a base name is kept out of packs because it is opened by path.
    static bool isKeptOut(const std::string& baseName);
    static bool isReservedName(const std::string& baseName);

    // The pack file's bytes; empty when a refusal stands or limits are exceeded.
    std::vector<unsigned char> encode() const;
    // encode() written atomically to a path. False on any refusal or write failure.
    bool writeTo(const std::string& packPath) const;

    size_t fileCount() const { return _files.size(); }
    bool ok() const { return _refusals == 0; }
    // What the first refusal said, as its log line did without the tag ("refused "x" (why)",
    // "cannot walk "x" (why)", ""x" is not there"); empty while none stands.
    const std::string& firstRefusal() const { return _firstRefusal; }

private:
    struct File {
        std::string baseName;
        std::string source;
        std::vector<unsigned char> stored;
    };
    bool refuse(const std::string& path, const std::string& why);
    void refused(const std::string& words);

    std::map<uint32_t, File> _files;  // by key, so the pack's order is stable
    int _refusals = 0;
    std::string _firstRefusal;
};

}  // namespace ge2d
