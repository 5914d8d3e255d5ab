/*
 * Binds SDL2 at run time into a table of function pointers and collects what the Wayland client
 * library reports. sdl and routeWaylandLog each do their work in the initialiser of a local
 * static, so it happens once even with several threads calling, and a failure is remembered rather
 * than tried again. Wayland's lines go to the log and into a buffer under a mutex, which
 * takeWaylandLines empties. routeWaylandLog must come before SDL's video starts for the lines of
 * that start to be caught.
 */
#include "platform/SdlLibrary.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "core/base/Log.h"
#include "core/util/SharedLibrary.h"

namespace ge2d::platform {

// Names with the ABI number are those a runtime install provides; the bare .so name usually comes
// with development packages.
const char* const kSdlLibraryFile = "libSDL2-2.0.so.0";
const char* const kWaylandClientFile = "libwayland-client.so.0";

namespace {

// Written when sdl fails to load the library; sdlError then returns it in place of SDL's own
// message.
std::string& loadError() {
    static std::string error;
    return error;
}

std::mutex& waylandLinesMutex() {
    static std::mutex mutex;
    return mutex;
}

// What the library said since takeWaylandLines last took it; a start says a line or two.
std::string& waylandLines() {
    static std::string lines;
    return lines;
}

// One line of the Wayland client library's, as its handler gets it (a format and its
// arguments, ending in a newline), written to the log.
__attribute__((format(printf, 1, 0))) void logWaylandLine(const char* format, va_list args) {
    // A longer line is cut to 511 characters and may lose its newline, so line ends are stripped
    // here and one is added back when the line is stored.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    logMessage("WAYLAND: %s", line.c_str());
    std::lock_guard<std::mutex> lock(waylandLinesMutex());
    // The limit is tested before appending, so the buffer can pass it by one line: 4095 characters
    // plus 511 and a newline make 4607. Later lines still reach the log.
    if (waylandLines().size() < 4096) waylandLines() += line + '\n';
}

}  // namespace

bool loadSdlLibrary(const char* file, SdlLibrary* out, std::string* error) {
    ge2d::SharedLibrary library;
    if (!library.open(file, error)) return false;
    // Filled locally and copied out only after finish succeeds, so a failed load leaves the
    // caller's table as it was.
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
    library.bind("SDL_GetCurrentVideoDriver", &table.GetCurrentVideoDriver);
    library.bind("SDL_OpenURL", &table.OpenURL);
    // The single check for all the binds above; a new entry point needs a field in the table and a
    // bind before this line.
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

void routeWaylandLog() {
    static const bool routed = [] {
        using LogHandler = void (*)(const char*, va_list);
        void (*setHandler)(LogHandler) = nullptr;
        SharedLibrary library;
        std::string error;
        if (!library.open(kWaylandClientFile, &error)) {
            logMessage("PLATFORM: %s: Wayland's own lines stay where it writes them", error.c_str());
            return false;
        }
        library.bind("wl_log_set_handler_client", &setHandler);
        if (!library.finish(&error)) {
            logMessage("PLATFORM: %s: Wayland's own lines stay where it writes them", error.c_str());
            return false;
        }
        // The handler belongs to the library, not to one connection, so setting it once covers
        // every later one.
        setHandler(logWaylandLine);
        return true;
    }();
    (void)routed;
}

std::string takeWaylandLines() {
    std::lock_guard<std::mutex> lock(waylandLinesMutex());
    std::string lines;
    // Swapping under the lock takes the lines and empties the buffer in one step, so no line is
    // lost or returned twice.
    lines.swap(waylandLines());
    return lines;
}

std::string sdlError() {
    // Asking for the error loads SDL if nothing has yet.
    const SdlLibrary* library = sdl();
    return library ? library->GetError() : loadError();
}

}  // namespace ge2d::platform
