// sheetpack: packs a folder of PNG images into one sprite sheet.
//
//   sheetpack [--no-trim] [--rotate] [--padding N] [--max-size N] [--npot] INPUT_DIR OUTPUT_BASE
//
// Writes OUTPUT_BASE.png and OUTPUT_BASE.plist (frame format 2, texture named beside the
// list), both or neither, into their folder made where missing. Every frame is read through the
// tools' bounded reader; one cut short or that is no PNG is named with that cause, and so is one
// whose name is not UTF-8 or holds a control byte, which the list could not hold. Exit status:
// 0 written, 1 failed (nothing written, one line naming the file and its cause), 2 bad usage
// (one line naming the word at fault). -h or --help prints the usage.

#include <string>

#include "SheetPacker.h"
#include "ToolCommand.h"
#include "core/util/Utils.h"

namespace {

constexpr const char* kUsage =
    "usage: sheetpack [--no-trim] [--rotate] [--padding N] [--max-size N] [--npot] INPUT_DIR OUTPUT_BASE\n"
    "       sheetpack -h | --help\n"
    "Packs the PNG images of INPUT_DIR into OUTPUT_BASE.png and OUTPUT_BASE.plist, both or neither.\n"
    "--padding is from 0 to 64, --max-size from 1 to 16384. Status 2: a usage error.\n";

}  // namespace

int main(int argc, char** argv) {
    const toolcommand::Tool tool("sheetpack", kUsage);
    toolcommand::Parsed args;
    int status = tool.parse(argc, argv, 1,
                            {{"--no-trim", nullptr},
                             {"--rotate", nullptr},
                             {"--npot", nullptr},
                             {"--padding", "N"},
                             {"--max-size", "N"}},
                            {"INPUT_DIR", {"OUTPUT_BASE", toolcommand::Kind::Output}}, &args);
    if (status != toolcommand::kGoOn) return status;
    sheetpack::Options options;
    options.trim = !args.has("--no-trim");
    options.allowRotation = args.has("--rotate");
    options.powerOfTwo = !args.has("--npot");
    long padding = options.padding, maxSize = options.maxSize;
    if ((args.has("--padding") && !tool.wholeNumber(args, "--padding", 0, 64, &padding, &status)) ||
        (args.has("--max-size") && !tool.wholeNumber(args, "--max-size", 1, 16384, &maxSize, &status)))
        return status;
    options.padding = static_cast<int>(padding);
    options.maxSize = static_cast<int>(maxSize);
    const std::string input = args.words[0], output = args.words[1];

    sheetpack::Sheet sheet;
    std::string error;
    if (!sheetpack::packFolder(input, options, &sheet, &error) ||
        !sheetpack::writeSheet(sheet, output, &error))
        return tool.fail(error);
    tool.say(std::to_string(sheet.frames.size()) + " frames from " + ge2d::quotedEscaped(input) + " into " +
             ge2d::quotedEscaped(output + ".png") + " (" + std::to_string(sheet.image.width) + " x " +
             std::to_string(sheet.image.height) + ")");
    return toolcommand::kDone;
}
