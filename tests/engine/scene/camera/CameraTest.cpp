// Scene and camera: the default camera's 2D and 3D projections and how it follows the
// director, the scene's per-camera render, camera membership, and the depth brush.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/director/DirectorTestSupport.h"
#include "core/math/Vec4.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/GLStateTracker.h"
#include "renderer/Renderer.h"
#include "scene/Camera.h"

namespace ge2d::test {
namespace {

using Stack = MATRIX_STACK_TYPE;

// Records which camera was visiting, and the projection top, whenever it is drawn.
class DrawProbe : public Node {
public:
    // The journal is borrowed, not owned, and must outlive the node. Probes that share one journal
    // record their order relative to each other.
    static DrawProbe* create(const std::string& name, Journal* journal) {
        auto* node = new DrawProbe();
        node->init();
        node->autorelease();
        node->setName(name);
        node->_journal = journal;
        return node;
    }
    // Issues no drawing of its own. The name goes to the shared journal, while the camera and
    // matrix go to this probe's own lists, where entry i of both belongs to its i-th draw.
    void draw(Renderer*, const Mat4&, uint32_t) override {
        _journal->push_back(getName());
        visiting.push_back(Camera::getVisitingCamera());
        projections.push_back(Director::getInstance()->getMatrix(Stack::MATRIX_STACK_PROJECTION));
    }
    std::vector<const Camera*> visiting;
    std::vector<Mat4> projections;

private:
    Journal* _journal = nullptr;
};

// A camera that shows whether its view-projection product is waiting to be recomputed.
class CameraProbe : public Camera {
public:
    // Built by hand because Camera::create() would return a plain Camera without the accessor
    // below.
    static CameraProbe* create() {
        auto* camera = new CameraProbe();
        camera->init();
        camera->initDefault();
        camera->autorelease();
        return camera;
    }
    // Reads the flag without touching it; asking for the product itself would recompute it and
    // hide the state under test.
    bool viewProjectionDirty() const { return _viewProjectionDirty; }
};

// Applies the matrix and divides by w, which turns a world point into normalized device
// coordinates, where the visible range is -1 to 1 on each axis. The caller must pass a point whose
// w is not zero, so not one in the plane of a perspective camera's eye.
Vec3 project(const Mat4& m, const Vec3& p) {
    Vec4 clip;
    m.transformVector(Vec4(p.x, p.y, p.z, 1), &clip);
    return Vec3(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
}

class CameraTest : public DirectorTest {
protected:
    // A scene entered the way the director's frame enters it, on a window of w x h.
    Scene* enteredScene(float w, float h) {
        // The window comes before the scene, because the default camera's projection and position
        // depend on its size.
        director->setGLView(FakeGLView::create(w, h));
        Scene* scene = Scene::create();
        director->runWithScene(scene);
        // Carries out the pending scene change here, so the scene has entered without a frame
        // being run.
        director->setNextScene();
        return scene;
    }
};

TEST_F(CameraTest, Default3DCameraFillsTheWindow) {
    Scene* scene = enteredScene(960, 640);
    Camera* camera = scene->getDefaultCamera();
    // With a 60 degree field of view, the plane z = 0 fills the window's height from a distance of
    // height / (2 tan 30°), and 2 tan 30° is about 1.1547. Dividing by 1.1566 puts the eye at
    // about 553.3, where half the view is about 319.5 high against the window's 320. The corners
    // therefore project to about 1.0016, within the tolerance of 0.002 below.
    const float zeye = 640 / 1.1566f;
    Mat4 perspective;
    // The far plane lies 320 beyond the plane z = 0, as seen from the eye.
    Mat4::createPerspective(60, 960.0f / 640, 10, zeye + 320, &perspective);
    EXPECT_EQ(camera->getProjectionMatrix(), perspective);
    EXPECT_EQ(camera->getPosition3D(), Vec3(480, 320, zeye));

    // Tolerance: the plane z = 0 meets the window's edges to within 0.2 % (single precision).
    const Mat4& vp = camera->getViewProjectionMatrix();
    const Vec3 lowerLeft = project(vp, Vec3(0, 0, 0));
    const Vec3 upperRight = project(vp, Vec3(960, 640, 0));
    EXPECT_NEAR(lowerLeft.x, -1, 2e-3f);
    EXPECT_NEAR(lowerLeft.y, -1, 2e-3f);
    EXPECT_NEAR(upperRight.x, 1, 2e-3f);
    EXPECT_NEAR(upperRight.y, 1, 2e-3f);
    // Depth is measured along the view axis: the origin is off to the side of this camera, yet its
    // depth is zeye and not the longer straight-line distance.
    EXPECT_NEAR(camera->getDepthInView(Mat4::IDENTITY), zeye, 1e-2f);
}

TEST_F(CameraTest, DefaultCameraFollowsTheProjectionAtOnce) {
    Scene* scene = enteredScene(960, 640);
    // Changed after the scene has entered and with no frame run, so the camera must be updated by
    // this call itself.
    director->setProjection(Director::Projection::_2D);
    Camera* camera = scene->getDefaultCamera();
    Mat4 ortho;
    Mat4::createOrthographicOffCenter(0, 960, 0, 640, -1024, 1024, &ortho);
    EXPECT_EQ(camera->getProjectionMatrix(), ortho);
    // The orthographic volume already starts at the window's lower left corner, so the camera
    // stays at the origin instead of moving to the window's centre.
    EXPECT_EQ(camera->getPosition3D(), Vec3::ZERO);

    const Mat4& vp = camera->getViewProjectionMatrix();
    const Vec3 origin = project(vp, Vec3(0, 0, 0));
    EXPECT_FLOAT_EQ(origin.x, -1);
    EXPECT_FLOAT_EQ(origin.y, -1);
    // The volume reaches 1024 either way, so z = 1025 maps to a magnitude of about 1.001 and z =
    // 1023 to about 0.999. The absolute value keeps the check independent of the sign of the depth
    // axis.
    EXPECT_GT(std::fabs(project(vp, Vec3(10, 10, 1025)).z), 1.0f) << "beyond the far plane: clipped";
    EXPECT_LE(std::fabs(project(vp, Vec3(10, 10, 1023)).z), 1.0f);
}

TEST_F(CameraTest, ViewMatrixIsRecomputedOnlyWhenTheTransformChanges) {
    enteredScene(960, 640);
    CameraProbe* camera = CameraProbe::create();
    // Computes the product once, so that the flag starts out clear.
    camera->getViewProjectionMatrix();
    EXPECT_FALSE(camera->viewProjectionDirty());
    camera->getViewMatrix();
    EXPECT_FALSE(camera->viewProjectionDirty()) << "same transform, bit for bit: nothing recomputed";
    camera->setPosition3D(Vec3(1, 2, 3));
    // The view matrix is asked for before the flag is read, since this is the call that compares
    // the transform with the one used last.
    camera->getViewMatrix();
    EXPECT_TRUE(camera->viewProjectionDirty());
    Mat4 expected;
    // Projection times view, in this order: a point goes through the view first.
    Mat4::multiply(camera->getProjectionMatrix(), camera->getViewMatrix(), &expected);
    EXPECT_EQ(camera->getViewProjectionMatrix(), expected);
}

TEST_F(CameraTest, UnprojectInvertsTheProjection) {
    Scene* scene = enteredScene(960, 640);
    Camera* camera = scene->getDefaultCamera();
    const Vec3 world(123, 456, 0);
    const Vec3 ndc = project(camera->getViewProjectionMatrix(), world);
    // Maps -1..1 to window points and to a depth of 0..1: an x of 0 becomes 480, a y of 0 becomes
    // 320. The y axis is not flipped, as unprojectGL() counts from the lower left corner.
    const Vec3 screen((ndc.x + 1) / 2 * 960, (ndc.y + 1) / 2 * 640, (ndc.z + 1) / 2);
    const Vec3 back = camera->unprojectGL(screen);
    // Tolerance: the depth of the plane z = 0 sits near the far plane, where single
    // precision resolves world positions to a few hundredths.
    EXPECT_NEAR(back.x, world.x, 0.1f);
    EXPECT_NEAR(back.y, world.y, 0.1f);
    EXPECT_NEAR(back.z, world.z, 0.5f);
}

TEST_F(CameraTest, RemoveAllChildrenKeepsTheDefaultCamera) {
    Scene* scene = enteredScene(960, 640);
    // An ordinary child, so that the call below has something to remove besides the camera.
    scene->addChild(Node::create());
    scene->removeAllChildren();
    ASSERT_EQ(scene->getChildrenCount(), 1);
    EXPECT_EQ(scene->getChildren().at(0), scene->getDefaultCamera());
    EXPECT_EQ(scene->getDefaultCamera()->getScene(), scene);
    EXPECT_EQ(scene->getDescription(), "<Scene | tag = -1>");
}

TEST_F(CameraTest, DefaultCameraOutlivesItsRemovalFromTheTree) {
    Scene* scene = enteredScene(960, 640);
    Camera* camera = scene->getDefaultCamera();
    scene->removeChild(camera);
    // With the tree's reference and the pool's gone, the camera lives on only through the scene's
    // own reference.
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(scene->getDefaultCamera(), camera);
    EXPECT_EQ(camera->getParent(), nullptr);
    EXPECT_TRUE(scene->getCameras().empty()) << "a camera out of the tree takes no part in rendering";
    // Moves the detached camera from its 3D position to the origin, which shows the update does
    // not search the tree.
    director->setProjection(Director::Projection::_2D);  // the scene still updates its camera
    EXPECT_EQ(camera->getPosition3D(), Vec3::ZERO);
}

// --- rendering ----------------------------------------------------------------------------------

class SceneRender : public CameraTest {};

TEST_F(SceneRender, SceneRendersOncePerVisibleCameraInRenderOrder) {
    Scene* scene = enteredScene(256, 256);
    auto* a = DrawProbe::create("a", &journal);
    auto* b = DrawProbe::create("b", &journal);
    scene->addChild(a);
    scene->addChild(b);
    Camera* second = Camera::create();
    second->setCameraFlag(2);
    second->setDepth(-1);
    scene->addChild(second);
    // Mask 2 matches the second camera's flag and not the default camera's, while "a" keeps its
    // default mask and is drawn by the default camera alone. A node drawn in the wrong pass would
    // add an entry to the journal.
    b->setCameraMask(2, false);
    journal.clear();

    scene->render(director->getRenderer());
    EXPECT_EQ(journal, (Journal{"b", "a"})) << "the camera of depth -1 renders first";
    ASSERT_EQ(b->visiting.size(), 1u);
    EXPECT_EQ(b->visiting[0], second);
    EXPECT_EQ(a->visiting[0], scene->getDefaultCamera());
    EXPECT_EQ(a->projections[0], scene->getDefaultCamera()->getViewProjectionMatrix());
    EXPECT_EQ(Camera::getVisitingCamera(), nullptr);
    // The pass must pop what it pushes, or the projection stack would grow with every frame.
    EXPECT_EQ(director->getMatrixStackDepth(Stack::MATRIX_STACK_PROJECTION), 1u);

    journal.clear();
    second->setVisible(false);
    // Both cameras have to be hidden, since either one alone would still draw its probe.
    scene->getDefaultCamera()->setVisible(false);
    scene->render(director->getRenderer());
    EXPECT_TRUE(journal.empty()) << "no visible camera, nothing drawn";
}

TEST_F(SceneRender, SceneThatNeverEnteredRendersNothing) {
    director->setGLView(FakeGLView::create(256, 256));
    // Never handed to the director, so its camera has not entered and is not yet in the scene's
    // list.
    Scene* scene = Scene::create();
    scene->addChild(DrawProbe::create("a", &journal));
    EXPECT_TRUE(scene->getCameras().empty());
    scene->render(director->getRenderer());
    EXPECT_TRUE(journal.empty());

    // Called by hand in place of the director, and paired with onExit() at the end.
    scene->onEnter();
    ASSERT_EQ(scene->getCameras().size(), 1u);
    EXPECT_EQ(scene->getCameras()[0], scene->getDefaultCamera());
    scene->render(director->getRenderer());
    EXPECT_EQ(journal, Journal{"a"});
    scene->onExit();
}

// A full-window quad at NDC depth 0.9 in green, kept only where the depth buffer is farther.
void drawDepthProbe() {
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(programkeys::CAMERA_CLEAR);
    // On failure this returns from the helper only; the calling test goes on.
    ASSERT_NE(program, nullptr);
    // The program must be current before the uniform is set, because glUniform1f writes to the
    // program in use.
    useGLProgram(program->getProgram());
    glUniform1f(glGetUniformLocation(program->getProgram(), "depth"), 0.9f);
    static const GLfloat corners[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    // With no vertex array object and no buffer bound, the pointer passed below is read as an
    // address in client memory. With a buffer bound it would be taken as an offset into that
    // buffer.
    bindGLVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    enableGLVertexAttribs(1u << GLProgram::VERTEX_ATTRIB_POSITION);
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 3, GL_FLOAT, GL_FALSE, 0, corners);
    // The colour attribute has no array enabled, so this constant applies to all four corners.
    glVertexAttrib4f(GLProgram::VERTEX_ATTRIB_COLOR, 0, 1, 0, 1);
    glStateTracker().setDepthTest(true);
    glStateTracker().setDepthFunc(GL_LESS);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Put back off, because the test below expects to find depth testing as it was before the
    // pass.
    glStateTracker().setDepthTest(false);
}

TEST_F(SceneRender, DepthBrushFillsTheDepthBufferAndLeavesColoursAlone) {
    Scene* scene = enteredScene(256, 256);
    const auto clearTo = [](float depth) {
        // glClear honours the depth write mask, so writing has to be on for the depth to change.
        // It is switched off again afterwards, and the test checks that the pass leaves it off.
        glStateTracker().setDepthWrite(true);
        glClearColor(1, 0, 0, 1);
        glClearDepthf(depth);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glStateTracker().setDepthWrite(false);
    };
    const std::array<uint8_t, 4> red = {255, 0, 0, 255};
    const std::array<uint8_t, 4> green = {0, 255, 0, 255};

    // Nothing is nearer than depth 0, so under GL_LESS the probe cannot pass. Without this
    // control, the green result at the end could come from a depth test that never rejects
    // anything.
    clearTo(0);
    drawDepthProbe();
    EXPECT_EQ(readPixel(128, 128), red) << "control: a near depth buffer rejects the probe";

    clearTo(0);
    scene->render(director->getRenderer());
    EXPECT_EQ(readPixel(5, 250), red) << "the brush writes no colour";
    // The brush changes write masks to touch depth alone. Leaving any of them changed would affect
    // later drawing, so each is read back from GL.
    GLboolean colourMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    EXPECT_TRUE(colourMask[0] && colourMask[1] && colourMask[2] && colourMask[3]);
    GLint stencilMask = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    EXPECT_EQ(stencilMask & 0xFF, 0xFF);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "depth testing was off before the pass";
    GLboolean depthWrite = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    EXPECT_FALSE(depthWrite);

    drawDepthProbe();
    EXPECT_EQ(readPixel(128, 128), green) << "the brush left depth 1 everywhere";
    // Opposite corners as well as the centre, so a quad that falls short of the window would show.
    EXPECT_EQ(readPixel(0, 0), green);
    EXPECT_EQ(readPixel(255, 255), green);
}

TEST_F(SceneRender, DepthBrushKindAndQuad) {
    CameraBackgroundDepthBrush* brush = CameraBackgroundBrush::createDepthBrush(0.5f);
    EXPECT_EQ(brush->getBrushType(), CameraBackgroundBrush::BrushType::DEPTH);
    EXPECT_FLOAT_EQ(brush->getDepth(), 0.5f);
    // The corners are those of the whole screen in device coordinates, so no camera matrix is
    // needed to place them.
    EXPECT_EQ(brush->getQuad().tl.vertices, Vec3(-1, 1, 0));
    EXPECT_EQ(brush->getQuad().br.vertices, Vec3(1, -1, 0));
    EXPECT_EQ(brush->getQuad().tr.texCoords.u, 1.0f);
    EXPECT_EQ(brush->getQuad().bl.colors.a, 255);
    // A camera made without naming a brush gets a depth brush too.
    EXPECT_EQ(Camera::create()->getBackgroundBrush()->getBrushType(),
              CameraBackgroundBrush::BrushType::DEPTH);
}

}  // namespace
}  // namespace ge2d::test
