// packres: builds the resource pack from a folder of files.
//
//   packres SOURCE_DIR PACK_FILE        e.g. packres build/res build/res/game.data
//
// Every regular file under SOURCE_DIR goes in, keyed by its base name. Refused (exit 1,
// nothing written): two files with one base name, two base names with one CRC-32, the
// save-file names kolva.data and kolva4.data, a .png without its signature. Sounds (*.mp3,
// *.ogg, *.wav) stay out: the audio layer opens them by path. Hidden files stay out, and so
// does PACK_FILE itself when it lies inside SOURCE_DIR. The pack is written atomically.

#include <cstdio>
#include <string>

#include "core/files/ResourcePackBuilder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR PACK_FILE\n", argc > 0 ? argv[0] : "packres");
        return 2;
    }
    const std::string source = argv[1];
    const std::string packPath = argv[2];
    ge2d::ResourcePackBuilder builder;
    if (!builder.addFolder(source, packPath) || !builder.writeTo(packPath)) {
        std::fprintf(stderr, "packres: no pack written to %s\n", packPath.c_str());
        return 1;
    }
    std::printf("packres: %zu files from %s into %s\n", builder.fileCount(), source.c_str(),
                packPath.c_str());
    return 0;
}
