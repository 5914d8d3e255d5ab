#include "platform/SdlLibrary.h"

#include <dlfcn.h>

#include "core/base/Log.h"

namespace ge2d::platform {

const char* const kSdlLibraryFile = "libSDL2-2.0.so.0";

namespace {

std::string& loadError() {
    static std::string error;
    return error;
}

template <typename F>
bool bind(void* handle, const char* name, F* slot, std::string* missing) {
    *slot = reinterpret_cast<F>(dlsym(handle, name));
    if (!*slot && missing->empty()) *missing = name;
    return *slot != nullptr;
}

}  // namespace

bool loadSdlLibrary(const char* file, SdlLibrary* out, std::string* error) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        *error = std::string("cannot load ") + file + " (" + (why ? why : "unknown reason") + ")";
        return false;
    }
    SdlLibrary table;
    std::string missing;
    bind(handle, "SDL_InitSubSystem", &table.InitSubSystem, &missing);
    bind(handle, "SDL_QuitSubSystem", &table.QuitSubSystem, &missing);
    bind(handle, "SDL_GetError", &table.GetError, &missing);
    bind(handle, "SDL_SetHint", &table.SetHint, &missing);
    bind(handle, "SDL_PollEvent", &table.PollEvent, &missing);
    bind(handle, "SDL_CreateWindow", &table.CreateWindow, &missing);
    bind(handle, "SDL_DestroyWindow", &table.DestroyWindow, &missing);
    bind(handle, "SDL_GL_LoadLibrary", &table.GL_LoadLibrary, &missing);
    bind(handle, "SDL_GL_SetAttribute", &table.GL_SetAttribute, &missing);
    bind(handle, "SDL_GL_CreateContext", &table.GL_CreateContext, &missing);
    bind(handle, "SDL_GL_DeleteContext", &table.GL_DeleteContext, &missing);
    bind(handle, "SDL_GL_MakeCurrent", &table.GL_MakeCurrent, &missing);
    bind(handle, "SDL_GL_GetCurrentContext", &table.GL_GetCurrentContext, &missing);
    bind(handle, "SDL_GL_SetSwapInterval", &table.GL_SetSwapInterval, &missing);
    bind(handle, "SDL_GL_SwapWindow", &table.GL_SwapWindow, &missing);
    bind(handle, "SDL_GL_GetDrawableSize", &table.GL_GetDrawableSize, &missing);
    bind(handle, "SDL_GL_GetProcAddress", &table.GL_GetProcAddress, &missing);
    bind(handle, "SDL_StartTextInput", &table.StartTextInput, &missing);
    bind(handle, "SDL_StopTextInput", &table.StopTextInput, &missing);
    bind(handle, "SDL_OpenURL", &table.OpenURL, &missing);
    if (!missing.empty()) {
        *error = std::string("cannot load ") + file + " (it has no " + missing + ")";
        dlclose(handle);
        return false;
    }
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
