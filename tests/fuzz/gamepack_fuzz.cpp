// Fuzz target for the launch's check of the resource pack: the bytes are the pack file; when
// it passes, its data set answers which maps exist and its files are read.

#include <cstdint>
#include <string>

#include "game/data/GamePack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    gamepack::GamePack pack;
    std::string fault;
    if (!pack.openBytes(bytes, "fuzz/res/game.data", &fault)) {
        if (fault.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    std::string offered;
    for (int id : {1, 4, 30, 31, 9999, 10000, 10006, 10999}) gamepack::isShippedMap(pack, id, &offered);
    volatile size_t sink = pack.read("cfg.csv").size() + pack.read("map1.csv").size();
    (void)sink;
    return 0;
}
