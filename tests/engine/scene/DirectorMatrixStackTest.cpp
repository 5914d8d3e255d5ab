// The director's matrix stacks.

#include <gtest/gtest.h>

#include "director/Director.h"

namespace ge2d {
namespace {

// Exercises the director's modelview, projection and texture matrix stacks through load, push,
// multiply, pop and depth queries. The director is a singleton shared by the whole process, so the
// fixture initialises the stacks both before and after each test. A test can therefore start from
// a depth of one with the identity on top, and leaves no matrix behind for the next.
class DirectorMatrixStack : public ::testing::Test {
protected:
    void SetUp() override { director->initMatrixStack(); }
    void TearDown() override { director->initMatrixStack(); }

    static Mat4 translation(float x, float y) {
        Mat4 m;
        Mat4::createTranslation(x, y, 0, &m);
        return m;
    }

    // Initialised while the fixture is constructed, which GoogleTest does before SetUp, so SetUp
    // can already use it.
    Director* director = Director::getInstance();
};

constexpr MATRIX_STACK_TYPE kAllKinds[] = {MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW,
                                           MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION,
                                           MATRIX_STACK_TYPE::MATRIX_STACK_TEXTURE};

TEST_F(DirectorMatrixStack, PushCopiesTheTopAndPopRestoresIt) {
    for (MATRIX_STACK_TYPE kind : kAllKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        director->loadMatrix(kind, translation(1, 2));
        director->pushMatrix(kind);
        EXPECT_EQ(director->getMatrix(kind), translation(1, 2));
        // Only the pushed copy changes: (1, 2) moved by (10, 0) gives (11, 2), while the entry
        // below keeps (1, 2) for the pop to bring back.
        director->multiplyMatrix(kind, translation(10, 0));
        EXPECT_EQ(director->getMatrix(kind), translation(11, 2));
        director->loadIdentityMatrix(kind);
        EXPECT_EQ(director->getMatrix(kind), Mat4::IDENTITY);
        director->popMatrix(kind);
        EXPECT_EQ(director->getMatrix(kind), translation(1, 2));
        EXPECT_EQ(director->getMatrixStackDepth(kind), 1u);
    }
}

TEST_F(DirectorMatrixStack, StacksAreIndependent) {
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION, translation(5, 5));
    EXPECT_EQ(director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW), Mat4::IDENTITY);
    EXPECT_EQ(director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_TEXTURE), Mat4::IDENTITY);
}

TEST_F(DirectorMatrixStack, PopNeverEmptiesAStack) {
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, translation(3, 4));
    // An unbalanced pop is a programmer error: debug builds stop on it, release builds
    // ignore it. Either way the stack keeps its base matrix.
    EXPECT_DEBUG_DEATH(director->popMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW), "popMatrix");
    // In release builds the pop above ran in this process, so these checks see its effect; in
    // debug builds it died in a child process and this stack was not touched.
    EXPECT_EQ(director->getMatrixStackDepth(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW), 1u);
    EXPECT_EQ(director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW), translation(3, 4));
}

// Push, load, multiply and pop ignore a kind they don't know, so every depth stays at one. Reading
// with such a kind falls back to the modelview stack, which is why the result is (1, 1) and not
// (9, 9).
TEST_F(DirectorMatrixStack, UnknownKindChangesNothingAndReadsTheModelView) {
    const auto unknown = static_cast<MATRIX_STACK_TYPE>(7);
    director->loadMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW, translation(1, 1));
    director->pushMatrix(unknown);
    director->loadMatrix(unknown, translation(9, 9));
    director->multiplyMatrix(unknown, translation(9, 9));
    director->popMatrix(unknown);
    for (MATRIX_STACK_TYPE kind : kAllKinds) EXPECT_EQ(director->getMatrixStackDepth(kind), 1u);
    EXPECT_EQ(director->getMatrix(unknown), translation(1, 1));
    EXPECT_EQ(director->getMatrix(MATRIX_STACK_TYPE::MATRIX_STACK_PROJECTION), Mat4::IDENTITY);
}

}  // namespace
}  // namespace ge2d
