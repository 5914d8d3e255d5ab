// SDL2 is loaded by name when a window, its events or a URL first need it: a library that
// is missing, or is not SDL2, is refused with its reason.

#include "platform/SdlLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace ge2d::platform {
namespace {

TEST(SdlLibrary, LoadsTheWholeTableOrNamesWhatIsMissing) {
    struct Case {
        const char* file;
        const char* reason;  // in the error; null: loads
    } cases[] = {
        {"libSDL2-absent.so.0", "cannot load libSDL2-absent.so.0 ("},
        {"libz.so.1", "cannot load libz.so.1 (it has no SDL_InitSubSystem)"},
        {kSdlLibraryFile, nullptr},
    };
    for (const Case& c : cases) {
        SdlLibrary table;
        std::string error;
        const bool loaded = loadSdlLibrary(c.file, &table, &error);
        EXPECT_EQ(loaded, c.reason == nullptr) << c.file << ": " << error;
        if (c.reason) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_EQ(table.InitSubSystem, nullptr) << "a refused library leaves the table empty";
        } else {
            EXPECT_NE(table.InitSubSystem, nullptr);
            EXPECT_NE(table.OpenURL, nullptr) << "the last entry too";
        }
    }
    ASSERT_NE(sdl(), nullptr) << sdlError();
    EXPECT_EQ(sdl(), sdl()) << "loaded once";
}

}  // namespace
}  // namespace ge2d::platform
