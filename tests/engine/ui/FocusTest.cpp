// Focus navigation: walking a linear layout, its ends (the enclosing layout decides, or the
// walk wraps), widgets that take no focus, the user's choice, and passing focus into a layout
// (nearest child, ties to the earlier one).

#include <gtest/gtest.h>

#include <vector>

#include "UITestSupport.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventFocus.h"
#include "scene/events/EventListener.h"
#include "ui/Layout.h"

namespace ge2d::test {
namespace {

using ui::Layout;
using ui::Widget;
using Direction = Widget::FocusDirection;

// Walks the focus through small trees of 20-point widgets and checks both the widget that
// findNextFocusedWidget returns and the focus state it leaves behind. Each test builds its tree
// with item and row, focuses one widget by hand, then asks that same widget for a step in a
// direction. The focused widget is also held globally, behind Widget::getFocusedWidget, so the
// focus is set again by hand before a second walk starts from another widget. The trees are not
// put in the scene and no frame is drawn.
Widget* item(float x, float y) {
    Widget* widget = Widget::create();
    widget->setContentSize(Size(20, 20));
    widget->setPosition(Vec2(x, y));
    return widget;
}

Layout* row(const std::vector<Widget*>& children) {
    Layout* layout = Layout::create();
    layout->setLayoutType(Layout::Type::HORIZONTAL);
    for (Widget* child : children) layout->addChild(child);
    return layout;
}

// Hears the focus changes the widgets dispatch.
class FocusProbe : public EventListener {
public:
    // The counter is kept by pointer, so it must outlive the probe's registration with the
    // dispatcher.
    static FocusProbe* create(int* told) {
        auto* probe = new FocusProbe();
        probe->init(Type::CUSTOM, EventDispatcher::FOCUS_LISTENER_ID, [told](Event*) { ++*told; });
        probe->autorelease();
        return probe;
    }
    bool checkAvailable() override { return true; }
    EventListener* clone() override { return nullptr; }
};

using Focus = UITest;

TEST_F(Focus, PastTheLastChildTheEnclosingLayoutDecidesUnlessTheRowWraps) {
    Widget *a = item(10, 10), *b = item(40, 10), *c = item(70, 10), *d = item(200, 10);
    Layout* inner = row({a, b, c});
    Layout* outer = row({});
    outer->addChild(inner);
    outer->addChild(d);
    c->setFocused(true);

    EXPECT_EQ(c->findNextFocusedWidget(Direction::RIGHT, c), d) << "the outer row moves on";
    EXPECT_TRUE(d->isFocused());
    EXPECT_FALSE(c->isFocused());
    EXPECT_EQ(Widget::getFocusedWidget(), d);

    // The first step left the focus on d, so it is handed back to c before the same step is tried
    // with looping on.
    d->setFocused(false);
    c->setFocused(true);
    inner->setLoopFocus(true);
    EXPECT_EQ(c->findNextFocusedWidget(Direction::RIGHT, c), a) << "wraps to the first";
    EXPECT_EQ(Widget::getFocusedWidget(), a);
    EXPECT_EQ(a->findNextFocusedWidget(Direction::LEFT, a), c) << "and back";
}

TEST_F(Focus, WidgetsWithoutFocusAreSteppedOverAndTheUsersChoiceWins) {
    Widget *a = item(10, 10), *b = item(40, 10), *c = item(70, 10), *elsewhere = item(150, 150);
    Layout* layout = row({a, b, c});
    b->setFocusEnabled(false);
    a->setFocused(true);
    EXPECT_EQ(a->findNextFocusedWidget(Direction::RIGHT, a), c);

    int told = 0;
    FocusProbe* listener = FocusProbe::create(&told);
    director->getEventDispatcher()->addListenerWithFixedPriority(listener, 1);
    // With b taking no focus, a step left from c would otherwise reach a, so getting elsewhere
    // shows that the callback decides.
    c->onNextFocusedWidget = [elsewhere](Direction) { return elsewhere; };
    EXPECT_EQ(c->findNextFocusedWidget(Direction::LEFT, c), elsewhere);
    EXPECT_TRUE(elsewhere->isFocused());
    EXPECT_EQ(told, 1) << "the change is dispatched";
    // The lambda points at told, a local of this test, so the probe must be gone before the test
    // returns.
    director->getEventDispatcher()->removeListener(listener);
    EXPECT_NE(layout, nullptr);
}

TEST_F(Focus, FocusPassedIntoALayoutGoesToTheNearestChildAndTheEarlierOfTwoEqual) {
    // The layout's two children are the same distance from x, above and below it.
    Widget* x = item(50, 100);
    // With group at (50, 0) these lie at (150, 150) and (150, 50), each about 112 points from x.
    Widget *p = item(100, 150), *q = item(100, 50);
    Layout* group = Layout::create();
    group->setPosition(Vec2(50, 0));
    group->addChild(p);
    group->addChild(q);
    Layout* outer = row({x});
    outer->addChild(group);
    x->setFocused(true);

    EXPECT_EQ(x->findNextFocusedWidget(Direction::RIGHT, x), p);
    EXPECT_TRUE(p->isFocused());
    EXPECT_FALSE(x->isFocused());

    // Moved closer, the second child wins.
    p->setFocused(false);
    x->setFocused(true);
    // In the outer row this is (110, 100), 60 points from x against about 112 for p.
    q->setPosition(Vec2(60, 100));
    EXPECT_EQ(x->findNextFocusedWidget(Direction::RIGHT, x), q);
}

}  // namespace
}  // namespace ge2d::test
