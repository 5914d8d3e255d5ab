#pragma once
// The game's resource pack read whole and checked, as the program does before it opens a
// window: that the pack is there and whole, and that a map an option names is one of its
// data set's. Each failure is one line for standard error that names the file or the value
// and what is wrong. The checked pack is then handed to the file utilities, so that the
// pack is inflated once.

#include <string>

#include "core/files/ResourcePack.h"
#include "core/util/ByteBuffer.h"

namespace ge2d {
class FileUtils;
}

namespace gamepack {

// The game's resource pack, read whole and checked.
class GamePack {
public:
    // Opens "<root>res/game.data" (root ends in '/'); false with the fault: no res folder, or
    // what the engine's one pack opener (pack::readPackFile: no pack, a folder, anything else
    // but a regular file, a file longer than the largest pack, a header no pack can have; the
    // size and the header judged before the rest is read) or openBytes finds. The file is read
    // once, into the block it is inflated from.
    bool open(const std::string& root, std::string* fault);
    // Checks the bytes of the pack at `path` as the engine's loader does (pack::openPackBytes:
    // an empty or cut-off file, an impossible size, a stream that does not inflate or inflates
    // past its declared size, an index too long), then that it holds files ("holds no files")
    // and the game's data set.
    bool openBytes(const unsigned char* file, size_t size, const std::string& path, std::string* fault);
    bool openBytes(const std::string& bytes, const std::string& path, std::string* fault);
    // A packed file's bytes; empty when the pack holds no such file.
    std::string read(const std::string& name) const;
    // Gives the checked pack to the file utilities, whose loader then has nothing left to
    // inflate; this pack is empty afterwards.
    void handOver(ge2d::FileUtils* files);

private:
    ge2d::ByteBuffer _body;
    ge2d::PackIndex _index;
};

// A map id: digits only, 1 to 999999.
bool parseMapId(const std::string& text, int* id);

// Whether `id` names a map of the pack's data set: a level 1..count or a daily map, with its
// map and wave files in the pack. False with what the data set offers.
bool isShippedMap(const GamePack& pack, int id, std::string* offered);

}  // namespace gamepack
