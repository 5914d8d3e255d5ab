// fuzz_seeds: writes the seed corpora of the fuzz targets, each a small valid file made by
// the engine's and the game's own writers (or, for image formats the engine only reads, by
// the builders the image tests use and by Debian's convert and etc1tool).
//
//   fuzz_seeds OUT_DIR        writes OUT_DIR/<target>/... and OUT_DIR/sheet-source/*.png
//
// scripts/fuzz adds what the build's tools make (the data set, a sprite sheet, a pack).

#include <minizip/zip.h>
#include <sqlite3.h>
#include <squish.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ads/core/WQRetryQueue.h"
#include "core/files/AsideRecord.h"
#include "core/files/FilesConfig.h"
#include "core/files/PreferenceStore.h"
#include "core/files/PropertyList.h"
#include "core/files/ResourcePack.h"
#include "engine/renderer/image/ImageTestSupport.h"
#include "game/data/GameData.h"
#include "game/data/RunSnapshot.h"
#include "renderer/image/ImageWriter.h"
#include "renderer/image/ImageContainers.h"

using ge2d::test::Bytes;

namespace {

std::string g_out;
bool g_ok = true;

void makeFolder(const std::string& path) {
    ::mkdir(path.c_str(), 0755);
}

void writeSeed(const std::string& target, const std::string& name, const void* data, size_t size) {
    makeFolder(g_out + target);
    const std::string path = g_out + target + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
        g_ok = false;
    }
}

void writeSeed(const std::string& target, const std::string& name, const std::string& text) {
    writeSeed(target, name, text.data(), text.size());
}

void writeSeed(const std::string& target, const std::string& name, const Bytes& bytes) {
    writeSeed(target, name, bytes.data(), bytes.size());
}

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// --- save files, through GameData's own writers ------------------------------------------

void profileSeeds() {
    const std::string folder = g_out + "profile-work/";
    makeFolder(folder);
    GameDataServices s;
    s.readFile = [](const std::string&) { return std::string(); };
    s.writablePath = [folder] { return folder; };
    s.now = [] { return 1700000000; };
    s.dayOfMonth = [] { return 3; };
    ge2d::files::OwnFiles run;
    GameData* data = GameData::CreateInstance(run);
    data->SetServices(s);
    data->LoadAll();
    data->SaveProfile();
    writeSeed("profile", "fresh.data", readBytes(data->GetProfilePath()));

    // A profile some way into the game: levels, coins, tickets, upgrades and flags.
    data->SetCurrentMapId(4);
    data->UseTicket();
    data->AddCoins(12345);
    data->SetBestScore(777);
    data->SetUpgradeStep(2, 7);
    data->SetUpgradeStep(3, 10);
    data->SetTowerTier(3, 1);
    data->CountUnratedDailyRun();
    data->TakeUpgradeTip1();
    for (int id = 1; id <= 9; ++id) {
        data->SetCurrentMapId(id);
        data->GetRunState().lives = 20;
        data->GetRunState().thresholds[0] = 5;
        data->GetRunState().thresholds[1] = 10;
        data->GetRunState().thresholds[2] = 15 + id;
        data->SaveLevelResult();
    }
    data->SetSoundOn(false);
    data->SaveProfile();
    const Bytes played = readBytes(data->GetProfilePath());
    writeSeed("profile", "played.data", played);

    // Several fields damaged at once, so that a check that reads a field before its own mend
    // (tickets against the cap as read) meets a value it gets wrong.
    const auto damaged = [&played](std::initializer_list<std::pair<int, int>> bytes) {
        Bytes b = played;
        for (const auto& [offset, value] : bytes) b[size_t(offset)] = static_cast<unsigned char>(value);
        return b;
    };
    writeSeed("profile", "cap-and-tickets.data", damaged({{214, 61}, {213, 53}}));
    writeSeed("profile", "several.data",
              damaged({{214, 61}, {213, 53}, {228, 2}, {17, 9}, {226, 0x80}, {248, 9}, {8, 5}}));
    writeSeed("profile", "tier-without-steps.data", damaged({{229, 2}, {239, 0}}));
    // A level won behind locked ones, as a map asked for at start-up leaves it.
    writeSeed("profile", "won-behind-locked.data", damaged({{40, 3}, {41, 1}}));
    // A newer version's longer profile: its first bytes played, sound and damaged.
    const auto longer = [](Bytes b) {
        for (int i = 0; i < 180; ++i) b.push_back(static_cast<unsigned char>(i * 7));
        return b;
    };
    writeSeed("profile", "newer.data", longer(played));
    writeSeed("profile", "newer-cap.data", longer(damaged({{214, 61}})));
    // Noise: most values out of reach.
    Bytes noise(259);
    uint32_t seed = 99;
    for (unsigned char& b : noise) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 16);
    }
    writeSeed("profile", "noise.data", noise);
    GameData::DestroyInstance();
}

void snapshotSeeds() {
    RunSnapshot a;
    a.mapId = 3;
    a.countdown = 0;
    a.spawned = 4;
    a.startCell = 9;
    a.endCell = 71;
    a.run.waveIndex = 5;
    a.run.lives = 14;
    a.run.runCoins = 230;
    a.run.relives = 1;
    a.run.thresholds[0] = 5;
    a.run.thresholds[1] = 10;
    a.run.thresholds[2] = 18;
    a.run.stockKind1 = 2;
    a.run.bonusTaken[40] = 2;
    for (int i = 0; i < 5; ++i) a.monsters.push_back({300 - 20 * i, i % 9, 40 + 78 * i, 117 + 9 * i});
    for (int i = 0; i < 4; ++i) a.towers.push_back({1 + i % 3, 1 + 2 * i, 20 + 3 * i});
    writeSeed("snapshot", "level.data", encodeRunSnapshot(a));

    RunSnapshot b;
    b.mapId = 10002;  // a daily map
    b.countdown = 6;
    b.startCell = 0;
    b.endCell = 80;
    writeSeed("snapshot", "daily-break.data", encodeRunSnapshot(b));

    // The largest run the reader takes: the most monsters, a tower on every other cell.
    RunSnapshot c = a;
    c.monsters.clear();
    for (int i = 0; i < gamedefaults::kMaxSnapshotMonsters; ++i)
        c.monsters.push_back({50 + i, i % 9, i % 700, 117});
    c.towers.clear();
    for (int cell = 0; cell < gamedefaults::kCells; ++cell) {
        if (cell != c.startCell && cell != c.endCell) c.towers.push_back({1 + cell % 3, 1 + cell % 9, cell});
    }
    writeSeed("snapshot", "largest.data", encodeRunSnapshot(c));
}

// --- preferences and the legacy settings file -------------------------------------------

void preferenceSeeds() {
    const std::string path = g_out + "prefs-work";
    ge2d::files::OwnFiles run;
    ge2d::PreferenceStore store(path, run);
    store.set("sound", true);
    store.set("level", int32_t{-42});
    store.set("volume", 0.75f);
    store.set("ratio", 1.0 / 3.0);
    store.set("name with spaces", std::string("Ann %1\n\tB\x01"));
    store.set("blob", ge2d::PreferenceStore::Bytes{0, 1, 0xfe, 0xff});
    store.set("empty", std::string());
    if (!store.save()) g_ok = false;
    const Bytes written = readBytes(path);
    writeSeed("prefs", "preferences", written);
    // The same cut right after a line end, before its closing line: damaged.
    const std::string text(written.begin(), written.end());
    writeSeed("prefs", "preferences-unclosed", text.substr(0, text.rfind("end ")));
    // A version 1 file, as earlier builds wrote them: no closing line.
    writeSeed("prefs", "preferences-v1",
              "kolva-preferences 1\nb sound 1\ni level -42\ns name%20with%20spaces Ann\n");
}

// --- the record of a set-aside ------------------------------------------------------------
void asideRecordSeeds() {
    ge2d::files::AsideRecord record;
    record.number = 1;
    record.file = {2049, 131075};
    record.size = 4096;
    record.seconds = 1700000000;
    record.nanoseconds = 123456789;
    record.state = "is damaged (not a database)";
    const std::string freed = ge2d::files::encodeAsideRecord(record);
    writeSeed("aside_record", "freed", freed);
    // Six whole lines, cut before the state every record ends in: one line short of a record.
    writeSeed("aside_record", "six-lines", freed.substr(0, freed.find("state ")));
    record.number = 12;
    record.by = "-wal";
    record.told = true;
    writeSeed("aside_record", "companion-told", ge2d::files::encodeAsideRecord(record));
    record.by.clear();
    record.stays = true;
    record.state = "is damaged (out of reach: \x1b \\ ticket cap 61)";
    writeSeed("aside_record", "stays", ge2d::files::encodeAsideRecord(record));
    // Behind the player's link: the file where the link leads, the link to go first.
    record.stays = false;
    record.at = "/home/player/sync/kolva.data";
    writeSeed("aside_record", "behind-a-link", ge2d::files::encodeAsideRecord(record));
}

void legacySeeds() {
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* root = doc.NewElement("userDefaultRoot");
    doc.InsertEndChild(root);
    const char* items[][2] = {{"b", "true"},  {"i", "42"},   {"f", "1.5"},   {"d", "-2.25e3"},
                              {"s", "hello"}, {"x", "TWFu"}, {"level", "7"}, {"name", "kolva"}};
    for (const auto& item : items) {
        tinyxml2::XMLElement* e = doc.NewElement(item[0]);
        e->SetText(item[1]);
        root->InsertEndChild(e);
    }
    root->InsertEndChild(doc.NewElement("empty"));
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    writeSeed("legacy", "UserDefault.xml", printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
    // Kept aside at its first reading, never read again.
    writeSeed("legacy", "not-xml.xml", "<userDefaultRoot><level>3</lev");
}

// --- input scripts ------------------------------------------------------------------------

void scriptSeeds() {
    writeSeed("script", "every-command.txt",
              "# every command once\n"
              "wait 2\n"
              "down 100 200\nmove 110.5 210\nup 120 220\n"
              "down 5 5\ncancel\n"
              "tap 202.5 640\n"
              "drag 10 10 300 400 3\n"
              "drag 1 2 3 4\n"
              "key back\n"
              "key return\n"
              "background\nwait 1\nforeground\n"
              "accel 0.1 -0.98 0\n"
              "text hello wide world\n"
              "screenshot shot.png\n"
              "quit\n");
    writeSeed("script", "short.txt", "tap 10 10  # a comment\r\nwait 0\n\n");
    // A 20-byte drag that asked for a million steps, and long drags refused at the last line.
    writeSeed("script", "huge-drag.txt", "drag 0 0 1 1 9999999\nfly\n");
    std::string drags;
    for (int i = 0; i < 138; ++i) drags += "drag 1 2 3 4 3600\n";
    writeSeed("script", "drags-then-a-bad-line.txt", drags + "fly\n");
    // Every bound at its limit, so that one loosened is a byte's mutation away: the longest
    // wait, the far corners, the strongest sample, the longest drag. (The step bound is put
    // to every accepted script by the target itself.)
    writeSeed("script", "at-the-limits.txt",
              "wait 216000\ntap 16384 -16384\ndown -16384 16384\nmove 16384 16384\nup -16384 -16384\n"
              "accel 16 -16 16\naccel -16 16 -16\ndrag -16384 -16384 16384 16384 3600\n");
}

// --- the ad SDK's retry queue, as WQRetryQueue writes it -----------------------------------

std::string readBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A picture far larger than the cross-promotion view shows, in a few dozen KB.
void sdkAnswerSeeds() {
    const std::string work = g_out + "huge-work.png";
    const std::vector<unsigned char> grey(size_t(4096) * 4096 * 4, 0x80);
    if (!ge2d::writeRGBAToPNG(work, grey.data(), 4096, 4096, false)) g_ok = false;
    writeSeed("sdk_answers", "picture-4096.png", readBytes(work));
    std::remove(work.c_str());
}

// A queue's files framed as the target reads them: which journals follow, each journal's
// length and bytes, then the database.
std::string queueFiles(const std::string& database, const std::string& wal, const std::string& journal) {
    std::string framed(1, char((wal.empty() ? 0 : 1) | (journal.empty() ? 0 : 2)));
    for (const std::string* file : {&wal, &journal}) {
        if (file->empty()) continue;
        for (int i = 0; i < 4; ++i) framed += char((file->size() >> (8 * i)) & 0xff);
        framed += *file;
    }
    return framed + database;
}

// A hot rollback journal, as SQLite lays one out: one record, and the file's size before the
// change said to be near 2^31 pages of 4096 bytes, so that rolling it back would grow the file
// that far (a check refuses the room).
std::string farPageJournal() {
    const auto bigEndian = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string journal = std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + bigEndian(1) + bigEndian(0) +
                          bigEndian(0x7ffffff0u) + bigEndian(512) + bigEndian(4096);
    journal.resize(512, '\0');
    return journal + bigEndian(0x7fffffefu) + std::string(4096 + 4, '\0');
}

void sdkQueueSeeds() {
    const std::string path = g_out + "queue-work.db";
    {
        WQRetryQueue queue(path, {"content"}, 100);
        for (int i = 0; i < 40; ++i) queue.push({"{\"counterid\":\"c" + std::to_string(i) + "\"}"});
        if (!queue.available()) g_ok = false;
    }
    const std::string sound = readBack(path);
    // Rows a connection wrote to the log and never checkpointed: the log as a crash leaves it.
    std::string logged, wal;
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                     "INSERT INTO counter_queue (content) VALUES ('{\"counterid\":\"logged\"}');",
                     nullptr, nullptr, nullptr) == SQLITE_OK) {
        logged = readBack(path);
        wal = readBack(path + "-wal");
    }
    if (wal.empty()) g_ok = false;
    sqlite3_close(db);
    for (const char* end : {"", "-wal", "-shm"}) std::remove((path + end).c_str());
    writeSeed("sdk_queue", "sound.db", queueFiles(sound, "", ""));
    writeSeed("sdk_queue", "with-its-log.db", queueFiles(logged, wal, ""));
    writeSeed("sdk_queue", "damaged-with-its-log.db",
              queueFiles(logged.substr(0, logged.size() / 2), wal, ""));
    writeSeed("sdk_queue", "random-journals.db",
              queueFiles(sound, std::string(4000, '\x5a'), "not a journal, only words\n"));
    writeSeed("sdk_queue", "cut-short.db", queueFiles(sound.substr(0, sound.size() / 2), "", ""));
    writeSeed("sdk_queue", "not-a-database.db",
              queueFiles("this file holds no database at all, only words\n", "", ""));
    writeSeed("sdk_queue", "empty.db", std::string());
    writeSeed("sdk_queue", "far-page-journal.db", queueFiles(sound, "", farPageJournal()));
}

// --- zip archives, through minizip's writer -----------------------------------------------

void zipSeeds() {
    const std::string path = g_out + "zip-work.zip";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        g_ok = false;
        return;
    }
    const struct {
        const char* name;
        std::string text;
        int method;
    } entries[] = {{"res/a.txt", "hello zip", 0},
                   {"res/deflated.csv", std::string(300, 'x') + "1,2,3\n", Z_DEFLATED},
                   {"empty", "", Z_DEFLATED}};
    for (const auto& e : entries) {
        zip_fileinfo info{};
        if (zipOpenNewFileInZip64(zip, e.name, &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                                  Z_DEFAULT_COMPRESSION, 0) != ZIP_OK ||
            zipWriteInFileInZip(zip, e.text.data(), static_cast<unsigned>(e.text.size())) != ZIP_OK ||
            zipCloseFileInZip(zip) != ZIP_OK) {
            g_ok = false;
        }
    }
    zipClose(zip, nullptr);
    writeSeed("zip", "three.zip", readBytes(path));
}

// --- resource packs: the opener's bounds --------------------------------------------------

// A whole pack file as the pack target takes it (its first byte 0): the header, then `body`
// deflated, its declared size `declared` (the body's own size when -1).
Bytes packSeed(const Bytes& body, int64_t declared = -1) {
    uLongf zipped = compressBound(static_cast<uLong>(body.size()));
    Bytes seed(1 + ge2d::pack::kHeaderSize + zipped);
    std::memcpy(seed.data() + 1, ge2d::files::kPackMagic, 4);
    const auto size = static_cast<uint32_t>(declared < 0 ? static_cast<int64_t>(body.size()) : declared);
    for (int i = 0; i < 4; ++i) seed[5 + i] = static_cast<unsigned char>(size >> (8 * i));
    if (compress2(seed.data() + 9, &zipped, body.data(), static_cast<uLong>(body.size()), 9) != Z_OK)
        g_ok = false;
    seed.resize(9 + zipped);
    return seed;
}

// A body whose index lists `files` entries of no bytes (all of one key, so the seed stays small).
Bytes listing(int64_t files) {
    Bytes body(static_cast<size_t>(4 + ge2d::pack::kEntrySize * files), 0);
    const auto n = static_cast<uint32_t>(ge2d::pack::kEntrySize * (files - 1));
    for (int i = 0; i < 4; ++i) body[static_cast<size_t>(i)] = static_cast<unsigned char>(n >> (8 * i));
    return body;
}

void packSeeds() {
    const int64_t most = ge2d::files::kPackMaxEntries;
    writeSeed("pack", "most-files.pack", packSeed(listing(most)));
    writeSeed("pack", "one-file-too-many.pack", packSeed(listing(most + 1)));
    // One file of twelve bytes: a body of 28, declared one byte short, far short, and long.
    Bytes body = listing(1);
    const Bytes data = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b'};
    body[8] = 16;
    body[12] = 12;
    body.insert(body.end(), data.begin(), data.end());
    writeSeed("pack", "inflates-past.pack", packSeed(body, static_cast<int64_t>(body.size()) - 1));
    writeSeed("pack", "declared-4.pack", packSeed(body, 4));
    writeSeed("pack", "inflates-short.pack", packSeed(body, static_cast<int64_t>(body.size()) + 64));
}

// --- sprite sheets: list formats 0, 1 and 3 (format 2 comes from sheetpack) ---------------

ge2d::Value sheet(int format, ge2d::ValueMap frames) {
    ge2d::ValueMap metadata;
    metadata["format"] = ge2d::Value(format);
    metadata["size"] = ge2d::Value("{64,32}");
    metadata["textureFileName"] = ge2d::Value("sheet.png");
    ge2d::ValueMap root;
    root["frames"] = ge2d::Value(std::move(frames));
    root["metadata"] = ge2d::Value(std::move(metadata));
    return ge2d::Value(std::move(root));
}

void spriteSheetSeeds() {
    ge2d::ValueMap f0, f1, f3;
    ge2d::ValueMap a;
    for (const char* k :
         {"x", "y", "width", "height", "offsetX", "offsetY", "originalWidth", "originalHeight"})
        a[k] = ge2d::Value(static_cast<int>(std::strlen(k)) + 3);
    f0["hero.png"] = ge2d::Value(a);
    ge2d::ValueMap b;
    b["frame"] = ge2d::Value("{{2,3},{10,12}}");
    b["offset"] = ge2d::Value("{1,-1}");
    b["sourceSize"] = ge2d::Value("{12,14}");
    f1["button.9.png"] = ge2d::Value(b);
    f1["icon.png"] = ge2d::Value(b);
    ge2d::ValueMap c;
    c["spriteSize"] = ge2d::Value("{10,10}");
    c["spriteSourceSize"] = ge2d::Value("{12,12}");
    c["spriteOffset"] = ge2d::Value("{0,0}");
    c["textureRect"] = ge2d::Value("{{4,4},{10,10}}");
    c["textureRotated"] = ge2d::Value(true);
    c["aliases"] = ge2d::Value(ge2d::ValueVector{ge2d::Value("alias.png")});
    c["vertices"] = ge2d::Value("0 0 10 0 10 10 0 10");
    c["verticesUV"] = ge2d::Value("4 4 14 4 14 14 4 14");
    c["triangles"] = ge2d::Value("0 1 2 0 2 3");
    f3["mesh.png"] = ge2d::Value(c);
    writeSeed("spritesheet", "format0.plist", ge2d::plist::writeDictionary(sheet(0, f0).asValueMap()));
    writeSeed("spritesheet", "format1.plist", ge2d::plist::writeDictionary(sheet(1, f1).asValueMap()));
    writeSeed("spritesheet", "format3.plist", ge2d::plist::writeDictionary(sheet(3, f3).asValueMap()));
}

// Frames for sheetpack: two small images, one a nine-patch with its marker pixels.
void sheetSources() {
    const std::string folder = g_out + "sheet-source/";
    makeFolder(folder);
    Bytes plain = ge2d::test::patternRGBA(6, 5, true);
    Bytes patch(8 * 8 * 4, 0);
    for (int y = 1; y < 8; ++y)
        for (int x = 1; x < 8; ++x) patch[(y * 8 + x) * 4 + 1] = patch[(y * 8 + x) * 4 + 3] = 200;
    for (int i = 3; i <= 5; ++i) {
        patch[(0 * 8 + i) * 4 + 3] = 255;  // top row: horizontal stretch
        patch[(i * 8 + 0) * 4 + 3] = 255;  // left column: vertical stretch
    }
    if (!ge2d::writeRGBAToPNG(folder + "plain.png", plain.data(), 6, 5, false) ||
        !ge2d::writeRGBAToPNG(folder + "panel.9.png", patch.data(), 8, 8, false))
        g_ok = false;
}

// --- nine-patch parser: the target's own layout (see ninepatch_fuzz.cpp) -------------------

void ninePatchSeeds() {
    const int w = 8, h = 8;
    Bytes seed = {w, h, 0, 0, w, h, 0};
    Bytes pixels(w * h * 4, 0);
    for (int i = 2; i <= 5; ++i) {
        pixels[(0 * w + i) * 4 + 3] = 255;
        pixels[(i * w + 0) * 4 + 3] = 255;
    }
    seed.insert(seed.end(), pixels.begin(), pixels.end());
    writeSeed("ninepatch", "whole.bin", seed);
    seed[2] = 1;
    seed[3] = 1;
    seed[4] = 6;
    seed[5] = 5;
    seed[6] = 1;  // a rotated frame inside the image
    writeSeed("ninepatch", "rotated-frame.bin", seed);
}

// --- images: every container and compressed format the decoder reads ----------------------

Bytes gezOf(const Bytes& input, char kind) {
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    Bytes out(16 + size, 0);
    compress(out.data() + 16, &size, input.data(), static_cast<uLong>(input.size()));
    out.resize(16 + size);
    std::memcpy(out.data(), "GEZ", 3);
    out[3] = static_cast<unsigned char>(kind);
    ge2d::test::putBE32(out, 12, static_cast<uint32_t>(input.size()));
    if (kind == 'p') ge2d::applyGEZKeyStream(out.data(), out.size(), ge2d::getGEZKey());
    return out;
}

Bytes gzipOf(const Bytes& input) {
    Bytes out(compressBound(static_cast<uLong>(input.size())) + 64);
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

void imageSeeds() {
    using namespace ge2d::test;
    const std::string work = g_out + "image-work/";
    makeFolder(work);
    const Bytes rgba = patternRGBA(9, 7, true);
    if (!ge2d::writeRGBAToPNG(work + "rgba.png", rgba.data(), 9, 7, false)) g_ok = false;
    const Bytes png = readBytes(work + "rgba.png");
    writeSeed("image", "rgba.png", png);
    writeSeed("image", "rgba.png.gz", gzipOf(png));
    writeSeed("image", "rgba.gez", gezOf(png, '!'));
    writeSeed("image", "rgba-keyed.gez", gezOf(png, 'p'));

    // Variants the engine does not write: Debian's convert and etc1tool make them.
    const struct {
        const char* name;
        const char* options;
        const char* format;  // convert's output prefix, such as "tga:"
    } converted[] = {{"palette.png", "-type PaletteAlpha", ""},
                     {"grey-alpha.png", "-colorspace Gray -define png:color-type=4", ""},
                     {"deep.png", "-depth 16", "PNG64:"},
                     {"interlaced.png", "-interlace PNG", ""},
                     {"rle.tga", "-compress RLE", "tga:"},
                     {"plain.tga", "-alpha off -compress None", "tga:"},
                     {"opaque.png", "-alpha off", "PNG24:"},
                     {"photo.jpg", "-quality 80", "jpg:"}};
    for (const auto& c : converted) {
        if (!runTool("convert " + work + "rgba.png " + c.options + " " + c.format + work + c.name)) {
            std::fprintf(stderr, "fuzz_seeds: convert failed for %s (scripts/setup installs imagemagick)\n",
                         c.name);
            g_ok = false;
            continue;
        }
        writeSeed("image", c.name, readBytes(work + c.name));
    }
    if (runTool("etc1tool " + work + "opaque.png --encode -o " + work + "etc1.pkm >/dev/null")) {
        writeSeed("image", "etc1.pkm", readBytes(work + "etc1.pkm"));
    } else {
        std::fprintf(stderr, "fuzz_seeds: etc1tool failed (scripts/setup installs etc1tool)\n");
        g_ok = false;
    }

    // Compressed-texture containers, from the builders the image tests use.
    Bytes rgba4x4(4 * 4 * 4);
    for (size_t i = 0; i < rgba4x4.size(); ++i) rgba4x4[i] = static_cast<unsigned char>(i * 37);
    writeSeed("image", "rgba8888-v2.pvr", makePVRv2(4, 4, 0x12, rgba4x4));
    writeSeed("image", "rgba8888-v3.pvr", makePVRv3(4, 4, 0x0808080861626772ULL, 1, rgba4x4));
    Bytes pvrtc(32, 0x5a);
    writeSeed("image", "pvrtc-v3.pvr", makePVRv3(8, 8, 3, 1, pvrtc));
    const Bytes dxt1 = squishCompress(patternRGBA(8, 8, false), 8, 8, squish::kDxt1);
    const Bytes dxt5 = squishCompress(patternRGBA(8, 8, true), 8, 8, squish::kDxt5);
    writeSeed("image", "dxt1.dds", makeDDS(8, 8, "DXT1", 1, dxt1));
    writeSeed("image", "dxt5.dds", makeDDS(8, 8, "DXT5", 1, dxt5));
    Bytes etc1Block(8, 0x33);
    writeSeed("image", "etc1.ktx", makeKTX(4, 4, 0x8D64, {etc1Block}));
    writeSeed("image", "etc1-mips.ktx", makeKTX(8, 8, 0x8D64, {Bytes(32, 0x44), etc1Block}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR\n");
        return 2;
    }
    g_out = argv[1];
    if (g_out.back() != '/') g_out += '/';
    makeFolder(g_out);
    profileSeeds();
    snapshotSeeds();
    preferenceSeeds();
    asideRecordSeeds();
    legacySeeds();
    scriptSeeds();
    sdkAnswerSeeds();
    sdkQueueSeeds();
    zipSeeds();
    packSeeds();
    spriteSheetSeeds();
    sheetSources();
    ninePatchSeeds();
    imageSeeds();
    if (!g_ok) {
        std::fprintf(stderr, "fuzz_seeds: some seeds could not be made\n");
        return 1;
    }
    return 0;
}
