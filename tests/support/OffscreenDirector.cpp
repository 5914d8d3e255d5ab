/*
 * Builds a director on an offscreen view before each test and takes it down afterwards, following
 * the choices in the fixture's Setup.
 */
#include "OffscreenDirector.h"

#include "core/base/AutoreleasePool.h"
#include "core/util/Configuration.h"
#include "director/Director.h"
#include "renderer/GLExtensions.h"
#include "renderer/GLStateCache.h"
#include "renderer/RenderState.h"

namespace ge2d::test {

OffscreenGLView* OffscreenGLView::create(float width, float height, Journal* journal) {
    auto* view = new OffscreenGLView();
    view->setFrameSize(width, height);
    view->_journal = journal;
    view->autorelease();
    return view;
}

void OffscreenGLView::end() {
    note("end");
    release();
}

void DirectorGLTest::SetUp() {
    GLTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so this check is what stops GL
    // calls without a context.
    if (HasFatalFailure()) return;
    if (_setup.renderer) {
        glext::load();
        if (_setup.gpuInfo) Configuration::getInstance()->gatherGPUInfo();
        RenderState::initialize();
        invalidateGLStateCache();
    }
    director = Director::getInstance();
    glView = OffscreenGLView::create(_setup.frame.width, _setup.frame.height, _setup.journal);
    director->setGLView(glView);
    if (_setup.projection2D) director->setProjection(Director::Projection::_2D);
    renderer = director->getRenderer();
}

void DirectorGLTest::TearDown() {
    // GoogleTest runs TearDown even after SetUp failed, when there may be no director yet.
    if (!director) return;
    PoolManager::getInstance()->getCurrentPool()->clear();
    director->end();
    director->mainLoop();
    PoolManager::getInstance()->getCurrentPool()->clear();
}

}  // namespace ge2d::test
