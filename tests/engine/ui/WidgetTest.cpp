// The widget base: touches through the dispatcher (press look, cancel on lifting outside,
// refusals, interception by enclosing widgets, a callback that removes its widget), percent
// and ignored sizes, flips, and cloning.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UITestSupport.h"
#include "scene/Node.h"
#include "ui/Layout.h"
#include "ui/LayoutParameter.h"

namespace ge2d::test {
namespace {

using ui::Widget;
using Type = Widget::TouchEventType;

// A widget that shows its press look as text, can pretend to have a renderer of its own
// size, and records what enclosing widgets are offered.
class ProbeWidget : public Widget {
public:
    // The result of init() is not checked. The widget comes back autoreleased, so it lives only
    // until the pool is cleared unless a parent or a test retains it.
    static ProbeWidget* create(const Size& size = Size(80, 40)) {
        auto* w = new ProbeWidget();
        w->init();
        w->autorelease();
        w->setContentSize(size);
        return w;
    }
    // Records the offer first, then lets the base class do its normal handling. The sender is kept
    // as a bare pointer and is only compared by identity, so it must not be dereferenced later.
    void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch) override {
        intercepted.push_back({type, sender});
        Widget::interceptTouchEvent(type, sender, touch);
    }
    // Only the width decides whether rendererSize counts as set. Left at zero, the current content
    // size is reported back, so a probe keeps the size it was created with although widgets start
    // out ignoring their size.
    Size getVirtualRendererSize() const override {
        return rendererSize.width > 0 ? rendererSize : _contentSize;
    }
    bool hasEventCallback() const { return static_cast<bool>(_eventCallback); }

    std::vector<std::string> looks;
    std::vector<std::pair<TouchEventType, Widget*>> intercepted;
    Size rendererSize;

protected:
    // These three hooks only note the change and do not call the base class, so `looks` holds the
    // looks in the order they were entered.
    void onPressStateChangedToNormal() override { looks.push_back("normal"); }
    void onPressStateChangedToPressed() override { looks.push_back("pressed"); }
    void onPressStateChangedToDisabled() override { looks.push_back("disabled"); }
    // The instance starts at the default 80 x 40, so a clone that ends up with another size must
    // have had it copied from its model.
    Widget* createCloneInstance() override { return ProbeWidget::create(); }
};

using WidgetTouch = UITest;

// The button is 80 x 40 and centred on its position, so it covers (60..140, 80..120): the points
// (110, 100) and (105, 95) are inside, (200, 200) and (10, 10) outside.
TEST_F(WidgetTouch, LeavingThePressedWidgetCancelsInsteadOfClickingAndTheLookFollowsTheFinger) {
    ProbeWidget* button = ProbeWidget::create();
    button->setPosition(Vec2(100, 100));
    button->setTouchEnabled(true);
    scene->addChild(button);
    TouchJournal journal;
    journal.attach(button);
    // Drops whatever looks the set-up produced, so the list below holds only what the touches
    // cause.
    button->looks.clear();

    down(100, 100);
    move(110, 100);
    move(200, 200);  // out
    move(105, 95);   // back in
    move(10, 10);    // out again
    up(10, 10);

    // Each of the four moves is reported, also those outside, because the widget keeps a touch it
    // has claimed. The lift at (10, 10) gives "canceled" and no click.
    EXPECT_EQ(journal.events,
              (std::vector<std::string>{"began", "moved", "moved", "moved", "moved", "canceled"}));
    // The look changes only when the finger crosses the edge: the move to (110, 100) adds no
    // second "pressed", and the lift adds no "normal" because the last move out already did.
    EXPECT_EQ(button->looks, (std::vector<std::string>{"pressed", "normal", "pressed", "normal"}));

    // Lifted inside: ended, then the click.
    journal.events.clear();
    down(100, 100);
    up(101, 101);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"began", "ended", "click"}));
}

TEST_F(WidgetTouch, RefusesTouchesAClippingLayoutHidesOrAnAncestorDisablesOrHides) {
    struct Case {
        const char* what;
        float x, y;  // the touch, inside the button
        bool claimed;
    };
    // The button covers (0..100, 0..100) inside a 60 x 60 clipping layout at the origin.
    const Case cases[] = {
        {"inside the clip", 30, 30, true},
        {"clipped away", 80, 80, false},
    };
    ui::Layout* clip = ui::Layout::create();
    clip->setContentSize(Size(60, 60));
    clip->setClippingEnabled(true);
    scene->addChild(clip);
    ProbeWidget* button = ProbeWidget::create(Size(100, 100));
    // The position is the button's centre, so 50 plus or minus 50 gives the 0..100 range. The
    // point (80, 80) is therefore on the button but outside the 60 x 60 clip.
    button->setPosition(Vec2(50, 50));
    button->setTouchEnabled(true);
    clip->addChild(button);
    TouchJournal journal;
    journal.attach(button);
    for (const Case& c : cases) {
        journal.events.clear();
        down(c.x, c.y);
        up(c.x, c.y);
        // A single event of whatever kind counts as claimed; the journal is emptied before each
        // case so that one cannot answer for another.
        EXPECT_EQ(!journal.events.empty(), c.claimed) << c.what;
    }
    EXPECT_TRUE(button->isAffectedByClipping());

    // A disabled widget parent, an invisible plain parent node.
    Widget* disabledParent = Widget::create();
    Node* hiddenParent = Node::create();
    // The cast gives both list entries the type Node*, which the braced list needs to have one
    // element type.
    for (Node* parent : {static_cast<Node*>(disabledParent), hiddenParent}) {
        parent->setPosition(Vec2(150, 150));
        scene->addChild(parent);
        // No position is set, so the inner widget sits at its parent's origin, which puts it under
        // the touch at (150, 150).
        ProbeWidget* inner = ProbeWidget::create(Size(40, 40));
        inner->setTouchEnabled(true);
        parent->addChild(inner);
        TouchJournal innerJournal;
        innerJournal.attach(inner);
        if (parent == disabledParent)
            disabledParent->setEnabled(false);
        else
            hiddenParent->setVisible(false);
        down(150, 150);
        up(150, 150);
        EXPECT_TRUE(innerJournal.events.empty())
            << (parent == disabledParent ? "disabled" : "hidden") << " parent";
        // Both parents are restored in each round, which changes nothing for the one not altered.
        // The second tap then shows that the parent's state alone caused the refusal, not a
        // misplaced touch.
        parent->setVisible(true);
        disabledParent->setEnabled(true);
        down(150, 150);
        up(150, 150);
        EXPECT_EQ(innerJournal.collapsed(), (std::vector<std::string>{"began", "ended", "click"}));
        // Both parents use the same position, so the first must go before the second round or its
        // widget could take the touch.
        scene->removeChild(parent);
    }
}

TEST_F(WidgetTouch, EveryEnclosingWidgetIsOfferedEachPhaseWithTheTouchedWidgetAsSender) {
    ProbeWidget* outer = ProbeWidget::create(Size(200, 200));
    outer->setPosition(Vec2(128, 128));
    scene->addChild(outer);
    ProbeWidget* middle = ProbeWidget::create(Size(150, 150));
    // Positions count from the parent's lower left corner. The outer one's is at 128 - 100 = 28,
    // so the middle's centre is at 28 + 100 = 128; its corner is at 128 - 75 = 53, which puts the
    // button at 53 + 75 = 128.
    middle->setPosition(Vec2(100, 100));
    outer->addChild(middle);
    ProbeWidget* button = ProbeWidget::create(Size(50, 50));
    button->setPosition(Vec2(75, 75));
    button->setTouchEnabled(true);
    middle->addChild(button);

    // The button's centre is at (128, 128) on screen.
    down(128, 128);
    move(130, 128);
    up(130, 128);
    const std::vector<std::pair<Type, Widget*>> expected = {
        {Type::BEGAN, button}, {Type::MOVED, button}, {Type::ENDED, button}};
    EXPECT_EQ(middle->intercepted, expected);
    EXPECT_EQ(outer->intercepted, expected);

    // With propagation off nobody above hears of it.
    middle->intercepted.clear();
    outer->intercepted.clear();
    // The switch is set on the touched widget alone; the two enclosing widgets are left as they
    // were.
    button->setPropagateTouchEvents(false);
    down(128, 128);
    up(128, 128);
    EXPECT_TRUE(middle->intercepted.empty());
    EXPECT_TRUE(outer->intercepted.empty());
}

TEST_F(WidgetTouch, AClickCallbackMayRemoveItsOwnWidget) {
    ProbeWidget* button = ProbeWidget::create();
    button->setPosition(Vec2(100, 100));
    button->setTouchEnabled(true);
    scene->addChild(button);
    int clicks = 0;
    // The listener removes the widget while that widget's own touch handling is still on the call
    // stack, so the engine has to keep it alive until the handling returns.
    button->addClickEventListener([&clicks](Ref* sender) {
        ++clicks;
        static_cast<Widget*>(sender)->removeFromParent();
    });
    button = nullptr;  // only the scene held it
    // Drops the autorelease pool's reference. Without this the pool would keep the widget alive
    // through the callback, and the test could not catch a use after its release.
    PoolManager::getInstance()->getCurrentPool()->clear();

    down(100, 100);
    up(100, 100);
    EXPECT_EQ(clicks, 1);
    down(100, 100);
    up(100, 100);
    EXPECT_EQ(clicks, 1) << "the widget and its listener are gone";
    for (Node* child : scene->getChildren()) EXPECT_EQ(dynamic_cast<Widget*>(child), nullptr);
}

using WidgetSize = UITest;

TEST_F(WidgetSize, PercentSizeResolvesAgainstTheParentOnEntering) {
    Widget* parent = Widget::create();
    parent->setContentSize(Size(400, 200));
    scene->addChild(parent);
    Widget* child = Widget::create();
    child->ignoreContentAdaptWithSize(false);  // sized by its parent, not by a renderer
    child->setSizeType(Widget::SizeType::PERCENT);
    child->setSizePercent(Vec2(0.5f, 0.25f));
    parent->addChild(child);
    // 400 x 0.5 = 200 and 200 x 0.25 = 50. The percentages were set before there was a parent, so
    // they are resolved when the child is added.
    EXPECT_EQ(child->getContentSize(), Size(200, 50));
    EXPECT_EQ(child->getCustomSize(), Size(200, 50));

    // A running widget follows its parent's size changes.
    parent->setContentSize(Size(100, 100));
    EXPECT_EQ(child->getContentSize(), Size(50, 25));
}

TEST_F(WidgetSize, IgnoredSizeFollowsTheRendererButKeepsTheAskedSize) {
    ProbeWidget* widget = ProbeWidget::create(Size(1, 1));
    // Assigning the field notifies nobody; the new renderer size takes effect with the next call
    // that works out the size.
    widget->rendererSize = Size(30, 20);
    ASSERT_TRUE(widget->isIgnoreContentAdaptWithSize()) << "every widget starts ignoring its size";
    widget->setContentSize(Size(100, 60));
    EXPECT_EQ(widget->getContentSize(), Size(30, 20));
    EXPECT_EQ(widget->getCustomSize(), Size(100, 60));
    widget->ignoreContentAdaptWithSize(false);
    EXPECT_EQ(widget->getContentSize(), Size(100, 60));
    widget->ignoreContentAdaptWithSize(true);
    EXPECT_EQ(widget->getContentSize(), Size(30, 20));
    widget->ignoreContentAdaptWithSize(false);
    EXPECT_EQ(widget->getContentSize(), Size(100, 60)) << "the asked size survives a round trip";
}

TEST_F(WidgetSize, FlipsKeepTheScaleMagnitude) {
    Widget* widget = Widget::create();
    widget->setScale(2.0f);
    widget->setFlippedX(true);
    // The qualified call bypasses the widget's own getter and reads the scale the node really
    // uses. A flip is held there as a negative sign, while the widget's getter reports 2 without
    // it.
    EXPECT_FLOAT_EQ(widget->Node::getScaleX(), -2.0f);
    EXPECT_FLOAT_EQ(widget->getScaleX(), 2.0f);
    widget->setScaleX(3.0f);
    EXPECT_FLOAT_EQ(widget->Node::getScaleX(), -3.0f);
    widget->setFlippedX(false);
    EXPECT_FLOAT_EQ(widget->Node::getScaleX(), 3.0f);
}

TEST_F(WidgetSize, ASecondParameterOfTheSameKindReplacesTheFirst) {
    Widget* widget = Widget::create();
    auto* first = ui::LinearLayoutParameter::create();
    auto* second = ui::LinearLayoutParameter::create();
    widget->setLayoutParameter(first);
    widget->setLayoutParameter(second);
    // Passing null does not clear the parameter: the second one is still returned afterwards.
    widget->setLayoutParameter(nullptr);
    EXPECT_EQ(widget->getLayoutParameter(), second);
}

using WidgetClone = UITest;

TEST_F(WidgetClone, CopiesCallbacksAndLayoutParametersButNotTheEventCallback) {
    ProbeWidget* model = ProbeWidget::create(Size(60, 60));
    model->setTouchEnabled(true);
    model->setName("model");
    model->setTag(12);
    TouchJournal journal;
    journal.attach(model);
    // Set only so that its absence from the copy proves something.
    model->setEventCallback([](Ref*, int) {});
    auto* linear = ui::LinearLayoutParameter::create();
    linear->setMargin(ui::Margin(1, 2, 3, 4));
    model->setLayoutParameter(linear);
    auto* relative = ui::RelativeLayoutParameter::create();
    relative->setAlign(ui::RelativeLayoutParameter::RelativeAlign::CENTER_IN_PARENT);
    relative->setRelativeName("a");
    relative->setMargin(ui::Margin(5, 6, 7, 8));
    model->setLayoutParameter(relative);
    model->addChild(ProbeWidget::create(Size(10, 10)));
    model->addChild(Node::create());  // not a widget: not cloned

    // The static cast holds because createCloneInstance() makes a ProbeWidget.
    auto* copy = static_cast<ProbeWidget*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getName(), "model");
    EXPECT_EQ(copy->getTag(), 12);
    EXPECT_EQ(copy->getContentSize(), Size(60, 60));
    EXPECT_TRUE(copy->isTouchEnabled());
    EXPECT_FALSE(copy->hasEventCallback());
    EXPECT_EQ(copy->getChildrenCount(), 1);

    // The relative parameter was set last and is the one returned here; the linear one is not
    // checked on the copy.
    auto* copied = dynamic_cast<ui::RelativeLayoutParameter*>(copy->getLayoutParameter());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, relative) << "a copy, not the model's own";
    EXPECT_EQ(copied->getAlign(), ui::RelativeLayoutParameter::RelativeAlign::CENTER_IN_PARENT);
    EXPECT_EQ(copied->getRelativeName(), "a");
    EXPECT_EQ(copied->getMargin(), ui::Margin(5, 6, 7, 8));

    // The copy's callbacks are the model's: a tap on the copy is journalled.
    copy->setPosition(Vec2(100, 100));
    scene->addChild(copy);
    down(100, 100);
    up(100, 100);
    EXPECT_EQ(journal.events, (std::vector<std::string>{"began", "ended", "click"}));
}

}  // namespace
}  // namespace ge2d::test
