// The start-up benchmark's first-frame probe, preloaded (LD_PRELOAD) into the program it
// times. At the process's first eglSwapBuffers it waits for the frame to be drawn
// (glFinish), writes the CLOCK_MONOTONIC time in nanoseconds (8 bytes) to the file
// descriptor named by FIRST_FRAME_FD, and ends the process at once: what is measured runs
// from process start to a finished first frame, and no program's tear-down is counted.
// Without FIRST_FRAME_FD the process ends there all the same (an instruction count of the
// start-up under callgrind).

#include <EGL/egl.h>
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

extern "C" EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
    using Swap = EGLBoolean (*)(EGLDisplay, EGLSurface);
    using Finish = void (*)();
    auto swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "eglSwapBuffers"));
    auto finish = reinterpret_cast<Finish>(dlsym(RTLD_DEFAULT, "glFinish"));
    const EGLBoolean swapped = swap ? swap(display, surface) : EGL_FALSE;
    if (finish) finish();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t ns = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (const char* fd = std::getenv("FIRST_FRAME_FD")) {
        if (write(std::atoi(fd), &ns, sizeof ns) != static_cast<ssize_t>(sizeof ns)) _exit(3);
    }
    _exit(swapped == EGL_TRUE ? 0 : 4);
}
