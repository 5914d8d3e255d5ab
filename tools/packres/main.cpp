// packres: builds the resource pack from a folder of files.
//
//   packres SOURCE_DIR PACK_FILE        e.g. packres build/res build/res/game.data
//
// Every file under SOURCE_DIR goes in, keyed by its base name: only a folder is walked, and
// a symbolic link to a regular file goes in with its target's bytes. Refused (exit 1, nothing
// written): a SOURCE_DIR with no file to pack, an entry that reads as no regular file (a link
// to nothing, to a folder or in a loop, a pipe, a device), two files with one base name, two
// base names with one CRC-32, the save-file names kolva.data and kolva4.data, a .png without
// its signature. Sounds (*.mp3, *.ogg, *.wav) stay out: the audio layer opens them by path.
// Hidden files stay out, and so does PACK_FILE itself when it lies inside SOURCE_DIR. The pack is
// written atomically, its folder made where missing. A failure is one line on standard error
// naming the file and its cause; -h or --help prints the usage; a command line it cannot run is
// one line naming the word at fault, status 2.

#include <string>
#include <vector>

#include "ToolCommand.h"
#include "core/files/ResourcePackBuilder.h"
#include "core/util/Utils.h"

namespace {

constexpr const char* kUsage =
    "usage: packres SOURCE_DIR PACK_FILE\n"
    "       packres -h | --help\n"
    "Packs every file under SOURCE_DIR (sounds and hidden files left out) into PACK_FILE; a link\n"
    "goes in with its target's bytes, and one that leads to no regular file is refused.\n"
    "Status 1: a file refused or the pack not written (nothing written); 2: a usage error.\n";

}  // namespace

int main(int argc, char** argv) {
    const toolcommand::Tool tool("packres", kUsage);
    toolcommand::Parsed args;
    const int parsed =
        tool.parse(argc, argv, 1, {}, {"SOURCE_DIR", {"PACK_FILE", toolcommand::Kind::Output}}, &args);
    if (parsed != toolcommand::kGoOn) return parsed;
    const std::string source = args.words[0];
    const std::string packPath = args.words[1];
    ge2d::ResourcePackBuilder builder;
    if (!builder.addFolder(source, packPath)) return tool.fail(builder.firstRefusal() + "; no pack written");
    // An empty pack would stand in for the game's resources without a word.
    if (builder.fileCount() == 0)
        return tool.fail(ge2d::quotedEscaped(source) + " holds no file to pack; no pack written");
    const std::vector<unsigned char> bytes = builder.encode();
    if (bytes.empty())
        return tool.fail("the files of " + ge2d::quotedEscaped(source) +
                         " make no pack (over its limits, or they cannot be compressed)");
    // Written as every tool writes its outputs: its folder made where missing, one line told.
    if (!toolcommand::writeOutputs(tool, {{packPath, std::string(bytes.begin(), bytes.end())}}))
        return toolcommand::kFailed;
    tool.say(std::to_string(builder.fileCount()) + " files from " + ge2d::quotedEscaped(source) + " into " +
             ge2d::quotedEscaped(packPath));
    return toolcommand::kDone;
}
