// The layout container (stencil and scissor clipping, nesting with clipping nodes, the
// stencil node's lifecycle, fitting parameters, background layers), the linear and relative
// managers, and the layout component.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UITestSupport.h"
#include "renderer/GLStateTracker.h"
#include "scene/ClippingNode.h"
#include "scene/DrawNode.h"
#include "scene/Layer.h"
#include "scene/StencilClipping.h"
#include "ui/Layout.h"
#include "ui/LayoutComponent.h"
#include "ui/LayoutParameter.h"

namespace ge2d::test {
namespace {

using ui::Layout;
using ui::Widget;

// Builds small widget trees and checks what a layout clips, where it places its children and which
// helper nodes or parameters it creates for them. The clipping tests draw a flood of red through
// clipping layouts and read pixels back, so a red pixel means that every enclosing clip let it
// through. The placement tests need no frame: they give the children parameters, call
// forceDoLayout and compare positions, which are the centres of the boxes. Those boxes stop
// adapting to their content before they are sized, so the expected numbers can be worked out from
// the given sizes and margins.
Widget* box(float w, float h) {
    Widget* widget = Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(Size(w, h));
    return widget;
}

// The type is chosen before clipping is enabled, so enabling already finds the wanted kind. The
// layout comes back without a parent, and the caller has to add it to a node.
Layout* clippingLayout(const Vec2& position, const Size& size, Layout::ClippingType type) {
    Layout* layout = Layout::create();
    layout->setPosition(position);
    layout->setContentSize(size);
    layout->setClippingType(type);
    layout->setClippingEnabled(true);
    return layout;
}

// A red square far larger than the surface, centred on the origin.
LayerColor* redFlood() {
    LayerColor* flood = LayerColor::createWithColorAndSize(Color4B(255, 0, 0, 255), 1000, 1000);
    flood->setPosition(Vec2(-500, -500));
    return flood;
}

using LayoutClipping = UITest;

TEST_F(LayoutClipping, NestedStencilClipsDrawOnlyInTheOverlapWhicheverKindEncloses) {
    const Pixel red{255, 0, 0, 255}, black{0, 0, 0, 255};
    // Both passes build the same two squares on screen, so one set of pixel checks serves both
    // kinds of outer clip.
    for (bool outerIsClippingNode : {false, true}) {
        SCOPED_TRACE(outerIsClippingNode ? "a clipping node around a layout" : "a layout around a layout");
        // Outer clip: (40..160) square; inner layout: (100..220) square. Overlap (100..160).
        Node* outer = nullptr;
        if (outerIsClippingNode) {
            DrawNode* shape = DrawNode::create();
            // The same square as the layout of the other branch, which starts at 40 and is 120
            // wide, so it ends at 160.
            const Vec2 corners[4] = {Vec2(40, 40), Vec2(160, 40), Vec2(160, 160), Vec2(40, 160)};
            shape->drawPolygon(corners, 4, Color4F(1, 1, 1, 1), 0, Color4F(1, 1, 1, 1));
            outer = ClippingNode::create(shape);
        } else {
            outer = clippingLayout(Vec2(40, 40), Size(120, 120), Layout::ClippingType::STENCIL);
        }
        scene->addChild(outer);
        // The clipping node sits at the origin, so its child is placed in scene coordinates. The
        // outer layout sits at (40, 40), so its child needs (60, 60) to start at (100, 100) as
        // well.
        const Vec2 innerAt = outerIsClippingNode ? Vec2(100, 100) : Vec2(60, 60);
        Layout* inner = clippingLayout(innerAt, Size(120, 120), Layout::ClippingType::STENCIL);
        outer->addChild(inner);
        inner->addChild(redFlood());

        // Taken before the frame, so the comparison below shows whether the clips put the tracked
        // stencil state back, whatever it was.
        const GLStateTracker::Stencil before = glStateTracker().stencil();
        renderFrame();
        screenshot(outerIsClippingNode ? "stencil_in_clipping_node" : "stencil_in_layout");
        EXPECT_EQ(pixel(130, 130), red) << "in the overlap";
        EXPECT_EQ(pixel(101, 101), red) << "overlap corner";
        EXPECT_EQ(pixel(159, 159), red) << "overlap corner";
        EXPECT_EQ(pixel(60, 60), black) << "outer clip only";
        EXPECT_EQ(pixel(200, 200), black) << "inner clip only";
        EXPECT_EQ(pixel(161, 130), black) << "just past the outer clip";
        // The level counter is shared by clipping nodes and layouts and stands at -1 when no clip
        // is open. A level left open here would shift the bits of the clips that follow.
        EXPECT_EQ(StencilClipping::getLayer(), -1) << "every level gave its bit back";
        const GLStateTracker::Stencil after = glStateTracker().stencil();
        EXPECT_EQ(after.test, before.test);
        EXPECT_EQ(after.func, before.func);
        EXPECT_EQ(after.writeMask, before.writeMask);
        EXPECT_EQ(after.fail, before.fail);
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
        // The second pass must start without the first pass's clip, or its red would be drawn as
        // well.
        scene->removeChild(outer);
    }
}

TEST_F(LayoutClipping, LevelsPastTheStencilBitsDrawUnclippedAndSaySoOnce) {
    const int bits = glStateTracker().framebufferStencilBits();
    // The number of levels built below comes from this count, so without stencil bits the test
    // would have nothing to exhaust.
    ASSERT_GT(bits, 0) << "the headless surface has no stencil buffer";
    LogCapture log;
    Node* parent = scene;
    // bits + 1 levels, each 10 points smaller than the one around it.
    Layout* deepest = nullptr;
    // Level n starts at 5(n + 1) and ends at 205 - 5n on both axes. With 8 bits there are nine
    // levels, the outermost running 5..205 and the innermost 45..165, so the point (100, 100) lies
    // in all of them.
    for (int level = 0; level <= bits; ++level) {
        deepest = clippingLayout(Vec2(5, 5), Size(200 - 10 * level, 200 - 10 * level),
                                 Layout::ClippingType::STENCIL);
        parent->addChild(deepest);
        parent = deepest;
    }
    deepest->addChild(redFlood());
    renderFrame();
    // The second frame runs out of bits again, which is what tells a single report from one a
    // frame.
    renderFrame();
    int reports = 0;
    for (const std::string& line : LogCapture::lines())
        reports += line.find("CLIPPING:") != std::string::npos;
    EXPECT_EQ(reports, 1) << "one line, not one a frame";
    // The deepest level clips nothing itself, but the levels around it still do.
    EXPECT_EQ(pixel(100, 100), (Pixel{255, 0, 0, 255}));
    // Past 205, the end of the outermost level, so the flood must still be cut here although the
    // deepest level has no bit of its own.
    EXPECT_EQ(pixel(250, 250), (Pixel{0, 0, 0, 255}));
    // The level that found no bit must also leave the counter balanced.
    EXPECT_EQ(StencilClipping::getLayer(), -1);
}

TEST_F(LayoutClipping, AScissorRectangleIsCutToTheEnclosingClipAndEmptyOutsideIt) {
    Layout* outer = clippingLayout(Vec2(50, 50), Size(100, 100), Layout::ClippingType::SCISSOR);
    scene->addChild(outer);
    // Child positions add to the outer layout's (50, 50), so this box runs 120..220 and is cut at
    // the outer end, 150, which leaves 30 points on each axis.
    Layout* inner = clippingLayout(Vec2(70, 70), Size(100, 100), Layout::ClippingType::SCISSOR);
    outer->addChild(inner);
    // This box starts at 250, past the outer end at 150, so nothing of it is left.
    Layout* outside = clippingLayout(Vec2(200, 200), Size(100, 100), Layout::ClippingType::SCISSOR);
    outer->addChild(outside);

    EXPECT_EQ(outer->getClippingRect(), Rect(50, 50, 100, 100));
    EXPECT_EQ(inner->getClippingRect(), Rect(120, 120, 30, 30));
    const Rect& none = outside->getClippingRect();
    // One side of zero is enough for an empty rectangle, so the test does not fix which side
    // collapses.
    EXPECT_TRUE(none.size.width == 0 || none.size.height == 0)
        << none.size.width << " x " << none.size.height;

    inner->addChild(redFlood());
    renderFrame();
    EXPECT_EQ(pixel(135, 135), (Pixel{255, 0, 0, 255}));
    // Inside the outer box, 50..150, but before the inner one starts at 120.
    EXPECT_EQ(pixel(110, 110), (Pixel{0, 0, 0, 255})) << "outside the inner clip";
    // Inside the inner layout's uncut box, 120..220, but past the outer end at 150, so red here
    // would mean that the inner scissor replaced the outer one.
    EXPECT_EQ(pixel(160, 160), (Pixel{0, 0, 0, 255})) << "outside the outer clip";
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "switched off again after the layouts";
}

TEST_F(LayoutClipping, AScissorClipIsTheLayoutsOwnBoxWhateverItsAnchorAndFollowsItsOwnMoves) {
    const Pixel red{255, 0, 0, 255}, black{0, 0, 0, 255};
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "inside a clipping layout" : "alone");
        Node* parent = scene;
        if (nested) {
            // The enclosing clip covers the whole surface, so it cuts nothing off and the same
            // numbers hold in both passes. Only the way the rectangle is found differs, since
            // there is now a parent clip to intersect with.
            parent = clippingLayout(Vec2::ZERO, Size(kWidth, kHeight), Layout::ClippingType::SCISSOR);
            scene->addChild(parent);
        }
        // Centred on (128, 128): the box runs 78..178 on both axes.
        Layout* layout = clippingLayout(Vec2(128, 128), Size(100, 100), Layout::ClippingType::SCISSOR);
        // With the anchor in the middle the box starts half its size before the position: 128 - 50
        // = 78. Taking the position itself as the corner would give 128..228.
        layout->setAnchorPoint(Vec2(0.5f, 0.5f));
        parent->addChild(layout);
        layout->addChild(redFlood());
        renderFrame();
        EXPECT_EQ(layout->getClippingRect(), Rect(78, 78, 100, 100));
        EXPECT_EQ(pixel(79, 79), red);
        EXPECT_EQ(pixel(177, 177), red);
        EXPECT_EQ(pixel(76, 128), black);
        EXPECT_EQ(pixel(179, 128), black);

        // The layout moves itself, nothing above it changes: 50..150 across.
        layout->setPosition(Vec2(100, 128));
        // The rectangle was already worked out for the first frame. Since only the layout itself
        // moved, a cached rectangle that is renewed only when a parent changes would still start
        // at 78 here.
        renderFrame();
        EXPECT_EQ(layout->getClippingRect(), Rect(50, 78, 100, 100));
        EXPECT_EQ(pixel(51, 128), red);
        // Inside the old box, which reached 178, and outside the new one, which ends at 150.
        EXPECT_EQ(pixel(160, 128), black);
        // Removes the topmost node this pass added. In the nested case the layout goes with its
        // parent.
        scene->removeChild(nested ? parent : layout);
    }
}

TEST_F(LayoutClipping, TheStencilNodeEntersAndLeavesWithTheLayout) {
    Layout* layout = clippingLayout(Vec2::ZERO, Size(50, 50), Layout::ClippingType::STENCIL);
    ASSERT_NE(layout->getClippingStencil(), nullptr);
    // The stencil node is not an ordinary child of the scene, so the layout has to pass entering
    // and leaving on to it. Until the layout enters a running scene its stencil must not run
    // either.
    EXPECT_FALSE(layout->getClippingStencil()->isRunning());
    scene->addChild(layout);
    EXPECT_TRUE(layout->getClippingStencil()->isRunning());
    // Removing the layout gives up the parent's reference, so this one keeps it alive for the
    // checks that follow. The release at the end balances it.
    layout->retain();
    scene->removeChild(layout);
    EXPECT_FALSE(layout->getClippingStencil()->isRunning());
    layout->setClippingEnabled(false);
    // Disabling clipping drops the stencil node, so a pointer fetched earlier must not be used
    // after this.
    EXPECT_EQ(layout->getClippingStencil(), nullptr);
    layout->release();
}

using LayoutParameters = UITest;

TEST_F(LayoutParameters, ChildrenGetAParameterThatFitsTheLayoutType) {
    Layout* layout = Layout::create();
    layout->setLayoutType(Layout::Type::VERTICAL);
    Widget* a = box(10, 10);
    layout->addChild(a);
    // The parameter was made by addChild, since none was set on the widget. Its type has to match
    // the layout's, because a vertical layout cannot place a child by relative rules.
    auto* linear = dynamic_cast<ui::LinearLayoutParameter*>(a->getLayoutParameter());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->getMargin(), ui::Margin::ZERO);

    Widget* b = box(10, 10);
    // Adding with a z-order is a separate call and has to supply the parameter too.
    layout->addChildWithZOrder(b, 3);
    // Switching the type has to replace the linear parameters of children that are already in the
    // layout.
    layout->setLayoutType(Layout::Type::RELATIVE);
    for (Widget* w : {a, b})
        EXPECT_NE(dynamic_cast<ui::RelativeLayoutParameter*>(w->getLayoutParameter()), nullptr);

    // An absolute layout leaves parameters alone.
    Layout* absolute = Layout::create();
    Widget* c = box(10, 10);
    absolute->addChild(c);
    EXPECT_EQ(c->getLayoutParameter(), nullptr);
}

TEST_F(LayoutParameters, AColourBackgroundIsReplacedByAGradient) {
    Layout* layout = Layout::create();
    layout->setContentSize(Size(100, 100));
    layout->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    layout->setBackGroundColor(Color3B(0, 200, 0));
    // The solid layer is made when the type is set, and it takes the layout's size, which was
    // given earlier.
    ASSERT_NE(layout->getColorLayer(), nullptr);
    EXPECT_EQ(layout->getColorLayer()->getContentSize(), Size(100, 100));
    // The two-colour overload gives the start and end of the gradient while the type is still
    // SOLID. The values must survive the switch on the next line, which builds the gradient layer.
    layout->setBackGroundColor(Color3B(0, 0, 255), Color3B(255, 255, 0));
    layout->setBackGroundColorType(Layout::BackGroundColorType::GRADIENT);
    EXPECT_EQ(layout->getColorLayer(), nullptr);
    ASSERT_NE(layout->getGradientLayer(), nullptr);
    // Background layers are protected children. A second one here would mean that the solid layer
    // stayed behind under the gradient.
    EXPECT_EQ(layout->getProtectedChildren().size(), 1u) << "one background layer";
    EXPECT_EQ(layout->getGradientLayer()->getEndColor(), Color3B(255, 255, 0));

    scene->addChild(layout);
    renderFrame();
    // The default vector runs downward: blue at the top, yellow at the bottom.
    const Pixel top = pixel(50, 98), bottom = pixel(50, 1);
    EXPECT_GT(top[2], 200) << describe(top);
    EXPECT_GT(bottom[0], 200) << describe(bottom);
    EXPECT_LT(bottom[2], 50) << describe(bottom);
}

using LinearLayout = UITest;

// Positions are box centres and y grows upward, so a column starts at its height and works down.
TEST_F(LinearLayout, VerticalStacksFromTheTopWithMarginsAndHorizontalHonoursGravity) {
    Layout* column = Layout::create();
    column->setLayoutType(Layout::Type::VERTICAL);
    column->setContentSize(Size(200, 300));
    Widget* first = box(50, 100);
    Widget* second = box(50, 100);
    for (Widget* w : {first, second}) {
        auto* parameter = ui::LinearLayoutParameter::create();
        // The order is left, top, right, bottom: 10 above each box and 5 below.
        parameter->setMargin(ui::Margin(0, 10, 0, 5));
        w->setLayoutParameter(parameter);
        column->addChild(w);
    }
    column->forceDoLayout();
    // 300 less the top margin of 10 and half the box's height of 100 gives 240.
    EXPECT_FLOAT_EQ(first->getPositionY(), 240.0f);
    // The first box ends at 190. Its bottom margin of 5, the second's top margin of 10 and half a
    // height of 50 lead to 125, so neighbouring margins add up and do not overlap.
    EXPECT_FLOAT_EQ(second->getPositionY(), 125.0f);
    EXPECT_FLOAT_EQ(first->getPositionX(), 25.0f) << "gravity none: at the left";

    struct Case {
        ui::LinearLayoutParameter::LinearGravity gravity;
        float y;
    };
    // In a row 200 high a box of height 50 is centred at 200 - 25 at the top, at 100 in the middle
    // and at 25 at the bottom. No gravity means the top.
    const Case cases[] = {{ui::LinearLayoutParameter::LinearGravity::NONE, 175.0f},
                          {ui::LinearLayoutParameter::LinearGravity::CENTER_VERTICAL, 100.0f},
                          {ui::LinearLayoutParameter::LinearGravity::BOTTOM, 25.0f}};
    for (const Case& c : cases) {
        Layout* row = Layout::create();
        row->setLayoutType(Layout::Type::HORIZONTAL);
        row->setContentSize(Size(300, 200));
        Widget* a = box(40, 50);
        Widget* b = box(40, 50);
        for (Widget* w : {a, b}) {
            auto* parameter = ui::LinearLayoutParameter::create();
            parameter->setGravity(c.gravity);
            parameter->setMargin(ui::Margin(10, 0, 5, 0));
            w->setLayoutParameter(parameter);
            row->addChild(w);
        }
        row->forceDoLayout();
        EXPECT_FLOAT_EQ(a->getPositionY(), c.y) << "gravity " << static_cast<int>(c.gravity);
        // The left margin of 10 plus half the width of 40.
        EXPECT_FLOAT_EQ(a->getPositionX(), 30.0f);
        // From the first centre: half a width, its right margin, the second's left margin and half
        // a width again, 85 in all.
        EXPECT_FLOAT_EQ(b->getPositionX(), 30.0f + 20 + 5 + 10 + 20);
    }
}

using RelativeLayout = UITest;

// The alignment comes in as an integer so that a test can loop over the whole enum. The argument
// to is the name of the widget to align with, while name is what other widgets can refer to this
// one by.
ui::RelativeLayoutParameter* relative(int align, const std::string& to, const std::string& name,
                                      const ui::Margin& margin = ui::Margin::ZERO) {
    auto* parameter = ui::RelativeLayoutParameter::create();
    parameter->setAlign(static_cast<ui::RelativeLayoutParameter::RelativeAlign>(align));
    parameter->setRelativeToWidgetName(to);
    parameter->setRelativeName(name);
    parameter->setMargin(margin);
    return parameter;
}

TEST_F(RelativeLayout, EveryAlignmentWithItsMargins) {
    // Layout 400 x 300; reference 100 x 60 in the centre (edges 150, 250, 120, 180); the
    // widget 40 x 20, anchor centred, margins left 1, top 2, right 3, bottom 4.
    const Vec2 expected[22] = {
        {21, 288},  {21, 288},  {200, 288}, {377, 288}, {21, 150},  {200, 150}, {377, 150}, {21, 14},
        {200, 14},  {377, 14},  {171, 194}, {200, 194}, {227, 194}, {127, 168}, {127, 150}, {127, 134},
        {271, 168}, {271, 150}, {271, 134}, {171, 108}, {200, 108}, {227, 108},
    };
    // Values 0 to 9 place the widget in the layout and 10 to 21 place it beside the reference. For
    // value 10 the left edges line up, 150 + 1 + 20 = 171, and the widget stands above, 180 + 4 +
    // 10 = 194. A centred axis ignores its margins, as with value 5, which gives exactly (200,
    // 150).
    for (int align = 0; align <= 21; ++align) {
        Layout* layout = Layout::create();
        layout->setLayoutType(Layout::Type::RELATIVE);
        layout->setContentSize(Size(400, 300));
        Widget* reference = box(100, 60);
        reference->setLayoutParameter(relative(5, "", "ref"));
        Widget* widget = box(40, 20);
        widget->setLayoutParameter(relative(align, "ref", "", ui::Margin(1, 2, 3, 4)));
        layout->addChild(reference);
        layout->addChild(widget);
        // A new layout for each value, so no position can be left over from the previous
        // alignment.
        layout->forceDoLayout();
        EXPECT_EQ(reference->getPosition(), Vec2(200, 150));
        EXPECT_EQ(widget->getPosition(), expected[align]) << "alignment " << align;
    }
}

TEST_F(RelativeLayout, ForwardReferencesWaitForASecondPassCyclesStayAndUnknownNamesGoToTheOrigin) {
    Layout* layout = Layout::create();
    layout->setLayoutType(Layout::Type::RELATIVE);
    layout->setContentSize(Size(400, 300));
    Widget* b = box(40, 20);  // right of A, before A in child order
    // A is centred at 200 and 100 wide, so its right edge is 250 and B's centre belongs at 270. B
    // comes first among the children, so A has no position yet when B is first looked at.
    b->setLayoutParameter(relative(17, "A", "B"));
    Widget* a = box(100, 60);
    a->setLayoutParameter(relative(5, "", "A"));
    Widget* c = box(10, 10);
    c->setLayoutParameter(relative(10, "D", "C"));
    Widget* d = box(10, 10);
    // C waits for D and D for C, so neither can ever be placed, and the layout must still come to
    // an end.
    d->setLayoutParameter(relative(19, "C", "D"));
    Widget* lost = box(10, 10);
    lost->setLayoutParameter(relative(10, "nobody", "", ui::Margin(1, 2, 3, 4)));
    for (Widget* w : {b, a, c, d, lost}) layout->addChild(w);
    // Positions no alignment would give, so the checks can tell a widget left alone from one put
    // at the origin.
    c->setPosition(Vec2(7, 7));
    d->setPosition(Vec2(8, 8));
    layout->forceDoLayout();
    EXPECT_EQ(b->getPosition(), Vec2(270, 150));
    EXPECT_EQ(c->getPosition(), Vec2(7, 7)) << "in a circle: never placed";
    EXPECT_EQ(d->getPosition(), Vec2(8, 8));
    // Only the left margin of 1 and the bottom margin of 4 are added. Half the box's size is not,
    // so here the centre itself lands at (1, 4).
    EXPECT_EQ(lost->getPosition(), Vec2(1, 4)) << "(0, 0) plus its margins";
}

using LayoutComponentTest = UITest;

TEST_F(LayoutComponentTest, PercentWidthSizesTheOwnerAndKeepsItsLeftEdge) {
    Node* parent = Node::create();
    parent->setContentSize(Size(400, 200));
    Node* owner = Node::create();
    // Anchored on its left edge, the owner's x position is its left margin, so a change of width
    // must leave it at 50.
    owner->setAnchorPoint(Vec2(0, 0.5f));
    owner->setContentSize(Size(100, 50));
    owner->setPosition(Vec2(50, 100));
    parent->addChild(owner);
    ui::LayoutComponent* component = Widget::getOrCreateLayoutComponent(owner);
    ASSERT_NE(component, nullptr);
    // A second component on the same node would keep margins of its own, so asking again has to
    // return the first.
    EXPECT_EQ(Widget::getOrCreateLayoutComponent(owner), component) << "one component a node";

    // Half of the parent's 400 gives a width of 200. The left margin stays 50, which leaves 400 -
    // 50 - 200 = 150 on the right, and the height is not touched.
    component->setPercentWidth(0.5f);
    EXPECT_EQ(owner->getContentSize(), Size(200, 50));
    EXPECT_FLOAT_EQ(component->getLeftMargin(), 50.0f);
    EXPECT_FLOAT_EQ(component->getRightMargin(), 150.0f);

    // Pinned to the left edge and sized in percent, it follows its parent.
    component->setHorizontalEdge(ui::LayoutComponent::HorizontalEdge::LEFT);
    component->setUsingPercentContentSize(true);
    parent->setContentSize(Size(600, 200));
    // Half of the new width of 600 is 300. Pinned to the left, the owner keeps its margin of 50
    // and the right side takes up the change.
    component->refreshLayout();
    EXPECT_FLOAT_EQ(owner->getContentSize().width, 300.0f);
    EXPECT_FLOAT_EQ(owner->getPositionX(), 50.0f);
}

}  // namespace
}  // namespace ge2d::test
