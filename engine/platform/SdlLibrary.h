#pragma once
// SDL2, loaded when a window, its events, text input or a URL first need it. A headless run
// never maps it, and no start pays for it and the fifty libraries under it (X11, Wayland,
// sound servers) before its first frame. The table holds the entry points the platform
// layer calls; SDL's headers still give the types.
//
// sdl() loads it on first call and keeps it for the rest of the process (SDL keeps state
// that outlives any one window). When it cannot be loaded, or lacks an entry point, sdl()
// returns null and logs why once ("PLATFORM: cannot load SDL2 ..."); later calls return
// null at once.

#include <SDL2/SDL.h>

#include <string>

namespace ge2d::platform {

struct SdlLibrary {
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_GetError) GetError = nullptr;
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_PollEvent) PollEvent = nullptr;
    decltype(&SDL_CreateWindow) CreateWindow = nullptr;
    decltype(&SDL_DestroyWindow) DestroyWindow = nullptr;
    decltype(&SDL_GL_LoadLibrary) GL_LoadLibrary = nullptr;
    decltype(&SDL_GL_SetAttribute) GL_SetAttribute = nullptr;
    decltype(&SDL_GL_CreateContext) GL_CreateContext = nullptr;
    decltype(&SDL_GL_DeleteContext) GL_DeleteContext = nullptr;
    decltype(&SDL_GL_MakeCurrent) GL_MakeCurrent = nullptr;
    decltype(&SDL_GL_GetCurrentContext) GL_GetCurrentContext = nullptr;
    decltype(&SDL_GL_SetSwapInterval) GL_SetSwapInterval = nullptr;
    decltype(&SDL_GL_SwapWindow) GL_SwapWindow = nullptr;
    decltype(&SDL_GL_GetDrawableSize) GL_GetDrawableSize = nullptr;
    decltype(&SDL_GL_GetProcAddress) GL_GetProcAddress = nullptr;
    decltype(&SDL_StartTextInput) StartTextInput = nullptr;
    decltype(&SDL_StopTextInput) StopTextInput = nullptr;
    decltype(&SDL_GetCurrentVideoDriver) GetCurrentVideoDriver = nullptr;
    decltype(&SDL_OpenURL) OpenURL = nullptr;
};

// The shared object sdl() loads.
extern const char* const kSdlLibraryFile;
// The Wayland client library, which SDL's Wayland driver loads by this name.
extern const char* const kWaylandClientFile;

// The loaded table, or null (logged once) when SDL2 cannot be loaded.
const SdlLibrary* sdl();
// SDL's last error, or why SDL2 could not be loaded.
std::string sdlError();

// The Wayland client library writes what fails in its connection on standard error itself,
// unheaded ("error: XDG_RUNTIME_DIR is invalid or not set in the environment."), beside the
// program's own line that the window cannot open. Hands its lines to the log instead
// ("WAYLAND: error: ..."), through the library's own log handler; once a process, before SDL
// starts its video. Where the library cannot be loaded (logged), nothing changes: SDL then
// cannot use Wayland either.
void routeWaylandLog();
// The lines Wayland's client library said since the last call (one a line, as logged): the
// cause of a failed start. The call forgets them.
std::string takeWaylandLines();

// Fills `out` from the shared object `file`. False, with the reason in `error`, when the file
// cannot be loaded or lacks an entry point (the handle is then closed again).
bool loadSdlLibrary(const char* file, SdlLibrary* out, std::string* error);

}  // namespace ge2d::platform
