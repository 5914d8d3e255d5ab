#pragma once
// A fresh director per test on the shared headless GL context, its GL view one with nothing
// behind it: the test feeds touches through the view's handlers, steps frames and reads
// pixels itself.

#include <string>
#include <vector>

#include "core/math/Geometry.h"
#include "director/GLView.h"
#include "support/GLTestFixture.h"

namespace ge2d {
class Director;
class Renderer;
}  // namespace ge2d

namespace ge2d::test {

using Journal = std::vector<std::string>;

// A GL view with no platform behind it. With a journal it notes what the frame asks of it:
// "poll", "swap" and "end".
class OffscreenGLView : public GLView {
public:
    // Autoreleased; frame (and design) size width x height.
    static OffscreenGLView* create(float width, float height, Journal* journal = nullptr);

    void end() override;
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override { note("swap"); }
    void setIMEKeyboardState(bool) override {}
    void pollEvents() override { note("poll"); }

    void setJournal(Journal* journal) { _journal = journal; }

private:
    void note(const char* what) {
        if (_journal) _journal->push_back(what);
    }
    Journal* _journal = nullptr;
};

// Before each test the shared context is reset (GLTest) and a director made with an
// OffscreenGLView as its GL view; after it the director is purged the way the main loop does
// it, so no state leaks into the next test.
class DirectorGLTest : public GLTest {
protected:
    struct Setup {
        Size frame{static_cast<float>(kWidth), static_cast<float>(kHeight)};
        // The renderer's GL side made ready before the director: the extension functions, the
        // render states and the state cache.
        bool renderer = true;
        // The configuration's facts of the GPU gathered as well.
        bool gpuInfo = false;
        bool projection2D = true;
        Journal* journal = nullptr;
    };

    DirectorGLTest() = default;
    explicit DirectorGLTest(const Setup& setup) : _setup(setup) {}

    void SetUp() override;
    void TearDown() override;

    Director* director = nullptr;
    OffscreenGLView* glView = nullptr;
    Renderer* renderer = nullptr;

private:
    Setup _setup;
};

}  // namespace ge2d::test
