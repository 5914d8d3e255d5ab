// Program entry. Until the game's screens exist this hosts the engine with an empty
// scene: a window when a display exists, otherwise a few headless frames and a
// screenshot whose path is printed.

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/HeadlessGLContext.h"
#include "platform/PngWriter.h"

namespace {

struct Options {
    bool headless = false;
    int frames = 10;
    std::string screenshot = "kolva-screenshot.png";
};

Options parseArgs(int argc, char** argv) {
    Options o;
    o.headless = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--headless") o.headless = true;
        else if (a == "--frames" && i + 1 < argc) o.frames = std::atoi(argv[++i]);
        else if (a == "--screenshot" && i + 1 < argc) o.screenshot = argv[++i];
    }
    return o;
}

void drawEmptyScene() {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

int runHeadless(const Options& o) {
    const int width = 720, height = 1280;
    ge2d::HeadlessGLContext ctx;
    if (!ctx.init(width, height)) return 1;
    for (int f = 0; f < o.frames; ++f) {
        drawEmptyScene();
        ctx.swapBuffers();
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (!ge2d::writeRGBAToPNG(o.screenshot, pixels.data(), width, height, true)) return 1;
    std::printf("screenshot: %s\n", o.screenshot.c_str());
    return 0;
}

int runWindow() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "PLATFORM: SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_Window* window = SDL_CreateWindow("kolva", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 405, 720,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    SDL_GLContext gl = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!gl) {
        std::fprintf(stderr, "PLATFORM: cannot open a GLES2 window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    bool running = true;
    while (running) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) running = false;
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) running = false;
        }
        drawEmptyScene();
        SDL_GL_SwapWindow(window);
    }
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parseArgs(argc, argv);
    return o.headless ? runHeadless(o) : runWindow();
}
