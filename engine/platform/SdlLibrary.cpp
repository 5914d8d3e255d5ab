#include "platform/SdlLibrary.h"

#include "core/base/Log.h"
#include "core/util/SharedLibrary.h"

namespace ge2d::platform {

const char* const kSdlLibraryFile = "libSDL2-2.0.so.0";

namespace {

std::string& loadError() {
    static std::string error;
    return error;
}

}  // namespace

bool loadSdlLibrary(const char* file, SdlLibrary* out, std::string* error) {
    ge2d::SharedLibrary library;
    if (!library.open(file, error)) return false;
    SdlLibrary table;
    library.bind("SDL_InitSubSystem", &table.InitSubSystem);
    library.bind("SDL_QuitSubSystem", &table.QuitSubSystem);
    library.bind("SDL_GetError", &table.GetError);
    library.bind("SDL_SetHint", &table.SetHint);
    library.bind("SDL_PollEvent", &table.PollEvent);
    library.bind("SDL_CreateWindow", &table.CreateWindow);
    library.bind("SDL_DestroyWindow", &table.DestroyWindow);
    library.bind("SDL_GL_LoadLibrary", &table.GL_LoadLibrary);
    library.bind("SDL_GL_SetAttribute", &table.GL_SetAttribute);
    library.bind("SDL_GL_CreateContext", &table.GL_CreateContext);
    library.bind("SDL_GL_DeleteContext", &table.GL_DeleteContext);
    library.bind("SDL_GL_MakeCurrent", &table.GL_MakeCurrent);
    library.bind("SDL_GL_GetCurrentContext", &table.GL_GetCurrentContext);
    library.bind("SDL_GL_SetSwapInterval", &table.GL_SetSwapInterval);
    library.bind("SDL_GL_SwapWindow", &table.GL_SwapWindow);
    library.bind("SDL_GL_GetDrawableSize", &table.GL_GetDrawableSize);
    library.bind("SDL_GL_GetProcAddress", &table.GL_GetProcAddress);
    library.bind("SDL_StartTextInput", &table.StartTextInput);
    library.bind("SDL_StopTextInput", &table.StopTextInput);
    library.bind("SDL_OpenURL", &table.OpenURL);
    if (!library.finish(error)) return false;
    *out = table;
    return true;
}

const SdlLibrary* sdl() {
    static SdlLibrary table;
    static const bool loaded = [] {
        if (loadSdlLibrary(kSdlLibraryFile, &table, &loadError())) return true;
        logMessage("PLATFORM: %s: no window, window events or URL opening", loadError().c_str());
        return false;
    }();
    return loaded ? &table : nullptr;
}

std::string sdlError() {
    const SdlLibrary* library = sdl();
    return library ? library->GetError() : loadError();
}

}  // namespace ge2d::platform
