#pragma once
// Defaults of the file layer in one place: names, folders and the limits that outside input
// (packs, property lists, preference files) is held to. Override any of them with -D.

#include <cstddef>
#include <cstdint>

namespace ge2d::files {

// The folder under the resource root that holds the pack and the files beside it.
#ifndef GE_RESOURCE_FOLDER
#define GE_RESOURCE_FOLDER "res/"
#endif
constexpr const char* kResourceFolder = GE_RESOURCE_FOLDER;

// The resource pack the game loads at start-up.
#ifndef GE_RESOURCE_PACK_PATH
#define GE_RESOURCE_PACK_PATH "res/game.data"
#endif
constexpr const char* kResourcePackPath = GE_RESOURCE_PACK_PATH;

// Largest inflated pack body: the builder makes none larger, the readers take none larger.
// The game's pack holds its sprite sheets, fonts, sheet lists and data tables (sounds stay
// loose): 102 files, a body of 2.4 MB, 1.9 MB packed. 32 MiB leaves room for thirteen times
// that, and keeps a start over any pack, its file and its body both in memory, well within a
// plain start's memory and a half (bench/hostile_files.sh).
#ifndef GE_PACK_MAX_BODY_BYTES
#define GE_PACK_MAX_BODY_BYTES (32 * 1024 * 1024)
#endif
constexpr int64_t kPackMaxBodyBytes = GE_PACK_MAX_BODY_BYTES;
// The most of a pack file read: the header and the largest body deflated, which stored
// blocks (the images' bytes, which deflate cannot shrink) make a little longer than the body
// (zlib's compressBound). A longer file is refused by its size before it is read.
constexpr size_t kMostPackFileBytes =
    static_cast<size_t>(8 + kPackMaxBodyBytes + (kPackMaxBodyBytes >> 12) + (kPackMaxBodyBytes >> 14) +
                        (kPackMaxBodyBytes >> 25) + 13);
// Most files a pack lists: the game's lists 102. Its index is kept for the whole run, a few
// dozen bytes an entry, so a body of nothing but entries would cost three times the body.
#ifndef GE_PACK_MAX_ENTRIES
#define GE_PACK_MAX_ENTRIES 16384
#endif
constexpr int64_t kPackMaxEntries = GE_PACK_MAX_ENTRIES;
// Deflate never expands by more than this factor (1032:1 in theory), so a declared body
// size above it cannot be honest.
constexpr int64_t kPackMaxInflateRatio = 1032;

// The four bytes our builder starts a pack with (how readers treat them: ResourcePack.h).
constexpr char kPackMagic[4] = {'G', 'E', 'P', 'K'};

// Folder name under the XDG folders, and the variable that moves all of them (tests use it).
constexpr const char* kAppFolderName = "kolva";
constexpr const char* kHomeOverrideEnv = "KOLVA_HOME";

// Preference store (in the config folder) and the legacy settings file (in the caches
// folder, read only to migrate its keys).
constexpr const char* kPreferenceFileName = "preferences";
constexpr const char* kLegacySettingsFileName = "UserDefault.xml";
// The most of the legacy settings file read: it held the same few settings as the preference
// file, in XML. A longer one cannot be migrated (a cut document does not parse): it is kept
// aside unread.
#ifndef GE_MOST_LEGACY_SETTINGS_BYTES
#define GE_MOST_LEGACY_SETTINGS_BYTES (1024 * 1024)
#endif
constexpr size_t kMostLegacySettingsBytes = GE_MOST_LEGACY_SETTINGS_BYTES;

// Damaged copies of one file kept aside ("<name>.bad", "<name>.bad.2", ...) before a new
// one can no longer be kept: far more than a player meets, few enough to try them all.
#ifndef GE_MAX_DAMAGED_COPIES
#define GE_MAX_DAMAGED_COPIES 1000
#endif
constexpr int kMaxDamagedCopies = GE_MAX_DAMAGED_COPIES;

// The most of a file copied to its kept name where the file system takes no second name (no
// hard links: FAT, exFAT, some network shares): past the largest file the program keeps (a
// database the ad SDK checks, 16 MiB with each of its journals). A longer one set aside whole is
// renamed to its kept name instead; one that is mended, or stays at its name in use, cannot be
// kept there: it stays as it is.
#ifndef GE_MOST_COPIED_BYTES
#define GE_MOST_COPIED_BYTES (64 * 1024 * 1024)
#endif
constexpr size_t kMostCopiedBytes = GE_MOST_COPIED_BYTES;

// How often an owner reads its file again when keeping it aside found another file at its
// name (another run kept it and saved anew): past this, the file is left as it is this run.
constexpr int kMostReadsOfChangedFile = 4;

// What the player is told will follow when their saves, or their preferences, cannot be
// written (one line a run for each: tellNotKept).
constexpr const char* kSavesNotKept = "saves will not be kept";
constexpr const char* kPreferencesNotKept = "preferences will not be kept";

// Bytes the start-up probe writes to find out whether a folder can take a save: a full folder
// still makes an empty file, but refuses its first block.
constexpr size_t kWritableProbeBytes = 4096;

// The most of a preference file that is read. Its values are a few settings and identifiers;
// a file past this is damaged, read as if cut there: the whole lines before the cut are kept.
#ifndef GE_MOST_PREFERENCE_BYTES
#define GE_MOST_PREFERENCE_BYTES (1024 * 1024)
#endif
constexpr size_t kMostPreferenceBytes = GE_MOST_PREFERENCE_BYTES;

// The most of a loose resource file (beside the pack, or named by a path: an image, a sound,
// a font, a sheet, a data table) read whole; a reader with a bound of its own states it.
constexpr size_t kMostLooseFileBytes = 256 * 1024 * 1024;

// Deepest nesting of containers a property list may have.
constexpr int kPlistMaxDepth = 64;

// Largest zip entry read whole into memory.
constexpr int64_t kZipMaxEntryBytes = 512 * 1024 * 1024;

}  // namespace ge2d::files
