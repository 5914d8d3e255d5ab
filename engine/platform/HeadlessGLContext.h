#pragma once
// An OpenGL ES 2.0 context without a display: EGL on Mesa's surfaceless platform with a
// pbuffer surface (RGBA8, depth 24, stencil 8 unless asked otherwise). Used by headless runs
// and the GL tests.

#include <string>

namespace ge2d {

// Brings Mesa's EGL display up on a thread of its own (loading the driver is most of a
// headless start), so the caller's own start-up work runs beside it. The next
// HeadlessGLContext::init waits for it; so does the destructor, should no context follow.
class HeadlessDisplayStart {
public:
    HeadlessDisplayStart();
    ~HeadlessDisplayStart();
    HeadlessDisplayStart(const HeadlessDisplayStart&) = delete;
    HeadlessDisplayStart& operator=(const HeadlessDisplayStart&) = delete;
};

class HeadlessGLContext {
public:
    // Smallest bit counts the surface must have; samples > 0 asks for multisampling.
    struct Format {
        int red = 8, green = 8, blue = 8, alpha = 8;
        int depth = 24, stencil = 8;
        int samples = 0;
    };

    HeadlessGLContext() = default;
    ~HeadlessGLContext();
    HeadlessGLContext(const HeadlessGLContext&) = delete;
    HeadlessGLContext& operator=(const HeadlessGLContext&) = delete;

    // Creates the display, context and a width x height pbuffer and makes them current.
    // Returns false and logs why when any EGL step fails.
    bool init(int width, int height) { return init(width, height, Format()); }
    bool init(int width, int height, const Format& format);
    bool makeCurrent() const;
    bool swapBuffers() const;
    // Whether this context is the calling thread's current one.
    bool isCurrent() const;
    // Leaves the calling thread with no current context.
    void clearCurrent() const;
    void destroy();

    bool isReady() const { return _context != nullptr; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    const std::string& getError() const { return _error; }

private:
    bool fail(const char* step);
    void waitForLastFrame() const;

    void* _display = nullptr;
    void* _config = nullptr;
    void* _context = nullptr;
    void* _surface = nullptr;
    // Signalled when the last swapped frame is drawn (null: none pending).
    mutable void* _frameFence = nullptr;
    int _width = 0;
    int _height = 0;
    std::string _error;
};

}  // namespace ge2d
