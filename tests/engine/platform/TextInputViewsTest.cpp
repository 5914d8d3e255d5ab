// The platform text fields and their controller: the length limit while typing, the input
// flags, return kinds and modes, the placeholder's fade, the text inset, the order in which
// an edit box hears of editing, and a tap outside ending the editing of an engine field.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UIEditBoxImplIOS_objc.h"
#include "platform/UITextInputViews.h"
#include "ui/EditBox.h"
#include "PlatformViewSupport.h"

namespace ge2d {
namespace {

// An engine edit box as the controller sees it: it records every report, in order.
class FakeEditBox : public ui::EditBox, public ui::EditBoxImpl, public ui::EditBoxDelegate {
public:
    // The box returns itself as both its delegate and its edit box, so calls made through either
    // interface land in one log and their relative order can be compared. The const_cast is needed
    // because the getters are const but hand out mutable pointers.
    ui::EditBoxDelegate* getDelegate() const override { return const_cast<FakeEditBox*>(this); }
    int getMaxLength() const override { return maxLength; }
    // Storing adds no log entry. It shows up later, when the "ended" entry prints stored, so that
    // entry also tells whether the text was stored before the delegate heard of the end.
    void storeText(const std::string& text) override { stored = text; }
    void refreshInactiveText() override { log.push_back("update"); }
    ui::EditBox* getEditBox() const override { return const_cast<FakeEditBox*>(this); }
    // This overload is told apart from the one taking an edit box by its "end step" prefix, and it
    // logs the text it is passed rather than the stored one.
    void editBoxEditingDidEnd(const std::string& text) override { log.push_back("end step " + text); }
    void editBoxEditingDidBegin(ui::EditBox*) override { log.push_back("began"); }
    void editBoxEditingDidEnd(ui::EditBox*) override { log.push_back("ended " + stored); }
    void editBoxTextChanged(ui::EditBox*, const std::string& text) override {
        log.push_back("changed " + text);
    }
    void editBoxReturn(ui::EditBox*) override { log.push_back("return"); }

    // A negative limit means none: with -1 the controller accepts a change that a limit of 5 would
    // refuse.
    int maxLength = -1;
    std::string stored;
    std::vector<std::string> log;
};

using EditBoxController = test::PlatformViewTest;
using EngineTextFields = test::PlatformViewTest;

// The mode is set before the view is shown because setInputMode can replace the view made by
// create. Callers therefore ask for textInput() only after this returns; a pointer taken earlier
// could belong to the discarded view.
UIEditBoxImplIOS_objc* makeController(FakeEditBox* box, int mode) {
    auto* c = UIEditBoxImplIOS_objc::create(Rect(20, 40, 240, 48), box);
    c->setInputMode(mode);
    c->setVisible(true);
    return c;
}

// The controller is first asked directly, which leaves the field at "abcd" for every case, and
// then the same rule is exercised through insertText, where a refusal has to keep the text
// unchanged.
TEST_F(EditBoxController, TheLengthLimitCountsCharactersAndRefusesRangesPastTheText) {
    FakeEditBox box;
    box.maxLength = 5;
    UIEditBoxImplIOS_objc* c = makeController(&box, 1);
    // Mode 1 gives a single-line field, which is what makes this downcast valid; the multi-line
    // view of mode 0 is another class.
    auto* field = static_cast<UITextField*>(c->textInput());
    field->setText("abcd");
    struct Case {
        NSRange range;
        const char* replacement;
        bool allowed;
    } cases[] = {
        {{4, 0}, "e", true},                 // one more character
        {{4, 0}, "ef", false},               // two at once go past 5
        {{1, 2}, "xyz", true},               // 3 pasted over a selection of 2
        {{4, 0}, "\xc3\xa9", true},          // one character of two bytes
        {{4, 0}, "\xf0\x9f\x98\x80", true},  // one character of four bytes
        {{3, 2}, "x", false},                // the range reaches past the text
        {{5, 0}, "", false},                 // it starts past the text
    };
    // The rule is old count minus range length plus replacement count, at most maxLength. Pasting
    // "xyz" over {1, 2} gives 4 - 2 + 3 = 5 and passes, while "ef" at the end gives 6 and fails. A
    // range whose end lies past the fourth character is refused whatever the count would be.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.replacement);
        EXPECT_EQ(c->textFieldShouldChangeCharacters(field, k.range, k.replacement), k.allowed);
    }
    box.maxLength = -1;
    // With no limit even a range that starts past the text is accepted, so the range check applies
    // only while a limit is set.
    EXPECT_TRUE(c->textFieldShouldChangeCharacters(field, NSRange{9, 9}, "anything"));

    // Typed through the field: the refused text leaves it as it was.
    box.maxLength = 5;
    // A range of length 0 is an insertion point, here after "abcd". The refused "ef" leaves it
    // there, which the following "e" relies on to make "abcde".
    field->setSelectedRange(NSRange{4, 0});
    field->insertText("ef");
    EXPECT_EQ(field->text(), "abcd");
    field->insertText("e");
    EXPECT_EQ(field->text(), "abcde");
    // The field is now full, yet replacing "bc" with two characters still fits: 5 - 2 + 2 = 5.
    field->setSelectedRange(NSRange{1, 2});
    field->insertText("XY");
    EXPECT_EQ(field->text(), "aXYde");
}

TEST_F(EditBoxController, TextPastTheLimitIsCutBetweenCharacters) {
    FakeEditBox box;
    box.maxLength = 3;
    UIEditBoxImplIOS_objc* c = makeController(&box, 1);
    // Four characters, the third outside the basic plane: the cut keeps it whole.
    c->textInput()->setText("a\xc3\xa9\xf0\x9f\x98\x80z");
    // The text was put in with setText, without asking textFieldShouldChangeCharacters, so the cut
    // has to happen here. The eight bytes hold four characters; keeping three leaves 1 + 2 + 4 = 7
    // bytes. The report comes after the cut and carries the shortened text.
    c->textChanged(c->textInput());
    EXPECT_EQ(c->text(), "a\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(box.log.back(), "changed a\xc3\xa9\xf0\x9f\x98\x80");
}

// A null edit box is enough here, since setting flags, return kinds and modes reports nothing that
// the test needs.
TEST_F(EditBoxController, InputFlagsAndReturnKindsSetTheViewsTraits) {
    using Cap = UITextAutocapitalizationType;
    struct Flag {
        int flag;
        bool secure;
        UITextAutocorrectionType correction;
        Cap capitals;
    } flags[] = {
        // A new controller has applied flag 4 already; "others" leave that as it is.
        {0, true, UITextAutocorrectionType::DEFAULT, Cap::ALL_CHARACTERS},
        {1, false, UITextAutocorrectionType::NO, Cap::ALL_CHARACTERS},
        {2, false, UITextAutocorrectionType::DEFAULT, Cap::WORDS},
        {3, false, UITextAutocorrectionType::DEFAULT, Cap::SENTENCES},
        {4, false, UITextAutocorrectionType::DEFAULT, Cap::ALL_CHARACTERS},
        {5, false, UITextAutocorrectionType::DEFAULT, Cap::ALL_CHARACTERS},
    };
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.flag);
        // Each flag gets a new controller, so traits left alone by a flag show the state after
        // creation and not what the previous flag set.
        UIEditBoxImplIOS_objc* c = UIEditBoxImplIOS_objc::create(Rect(0, 0, 100, 30), nullptr);
        c->setInputFlag(f.flag);
        const UITextInputTraits& t = c->textInput()->traits();
        // The number is kept as given, even for flag 5, which changes none of the three traits.
        EXPECT_EQ(c->dataInputMode(), f.flag);
        EXPECT_EQ(t.secureTextEntry, f.secure);
        EXPECT_EQ(t.autocorrectionType, f.correction);
        EXPECT_EQ(t.autocapitalizationType, f.capitals);
    }
    const std::pair<int, UIReturnKeyType> kinds[] = {
        {0, UIReturnKeyType::DEFAULT},  {1, UIReturnKeyType::DONE}, {2, UIReturnKeyType::SEND},
        {3, UIReturnKeyType::SEARCH},   {4, UIReturnKeyType::GO},   {5, UIReturnKeyType::DEFAULT},
        {-1, UIReturnKeyType::DEFAULT},
    };
    UIEditBoxImplIOS_objc* c = UIEditBoxImplIOS_objc::create(Rect(0, 0, 100, 30), nullptr);
    // One controller takes all the kinds in turn, so each must overwrite the last: 5 comes right
    // after GO and has to fall back to DEFAULT. Unknown kinds such as 5 and -1 are still returned
    // unchanged by keyboardReturnType().
    for (auto [kind, key] : kinds) {
        c->setReturnType(kind);
        EXPECT_EQ(c->keyboardReturnType(), kind);
        EXPECT_EQ(c->textInput()->traits().returnKeyType, key) << kind;
    }
    // A new view gets the stored flag and kind again.
    c->setInputFlag(0);
    c->setReturnType(3);
    // This swaps the multi-line view from create for a single-line one. Neither setter has touched
    // the new view, so the traits read below can only come from the values the controller stored.
    c->setInputMode(1);
    EXPECT_TRUE(c->textInput()->traits().secureTextEntry);
    EXPECT_EQ(c->textInput()->traits().returnKeyType, UIReturnKeyType::SEARCH);
}

TEST_F(EditBoxController, InputModesPickTheViewAndKeyboardAndKeepWhatWasSet) {
    const std::pair<int, UIKeyboardType> modes[] = {
        {1, UIKeyboardType::EMAIL_ADDRESS}, {2, UIKeyboardType::DECIMAL_PAD}, {3, UIKeyboardType::PHONE_PAD},
        {4, UIKeyboardType::URL},           {5, UIKeyboardType::DECIMAL_PAD}, {6, UIKeyboardType::DEFAULT},
    };
    // Modes 1 to 6 all give the single-line field and differ only in the keyboard, with 2 and 5
    // sharing the decimal pad. Mode 0 is the multi-line one, checked further down.
    for (auto [mode, keyboard] : modes) {
        UIEditBoxImplIOS_objc* c = UIEditBoxImplIOS_objc::create(Rect(0, 0, 100, 30), nullptr);
        c->setInputMode(mode);
        EXPECT_STREQ(c->textInput()->className(), "GEUISingleLineTextField") << mode;
        EXPECT_EQ(c->textInput()->traits().keyboardType, keyboard) << mode;
    }

    FakeEditBox box;
    UIEditBoxImplIOS_objc* c = UIEditBoxImplIOS_objc::create(Rect(0, 0, 300, 60), &box);
    ASSERT_STREQ(c->textInput()->className(), "GEUIMultilineTextField");
    EXPECT_EQ(c->textInput()->font(), UIFont::systemFontOfSize(40));  // two thirds of the height
    // A new view stays hidden until setVisible(true), which is why makeController calls it.
    EXPECT_TRUE(c->textInput()->isHidden());
    c->setText("kept text");
    c->setTextColor(Color4F(1, 0, 0, 1));
    c->setPlaceHolder("your name");
    c->setFont(UIFont{"Helvetica", 22});
    // The old view is attached by hand so that its null superview after the mode change proves a
    // removal; a view never attached would pass that check anyway.
    view()->addSubview(c->textInput());
    UITextInputView* old = c->textInput();
    // The extra reference keeps the old view readable after the controller has let go of it. It is
    // given back once the superview has been checked.
    old->retain();

    c->setInputMode(1);
    // The view has to be fetched again, as the earlier pointer still refers to the multi-line one.
    UITextInputView* now = c->textInput();
    ASSERT_STREQ(now->className(), "GEUISingleLineTextField");
    EXPECT_EQ(now->text(), "kept text");
    EXPECT_EQ(now->textColor(), Color4F(1, 0, 0, 1));
    EXPECT_EQ(now->geui_placeholder(), "your name");
    EXPECT_EQ(now->font(), (UIFont{"Helvetica", 22}));
    EXPECT_EQ(c->getDefaultFontName(), "Helvetica");
    EXPECT_EQ(old->superview(), nullptr);  // the old view left the GL view
    old->release();

    // Going back builds another multi-line view, so the placeholder has now been carried across
    // the two classes in both directions.
    c->setInputMode(0);
    EXPECT_STREQ(c->textInput()->className(), "GEUIMultilineTextField");
    EXPECT_EQ(c->textInput()->geui_placeholder(), "your name");
    // The platform's own text view has no placeholder to carry.
    auto* plain = UITextView::textViewWithFrame(Rect(0, 0, 10, 10));
    plain->geui_setPlaceholder("ignored");
    EXPECT_EQ(plain->geui_placeholder(), "");
}

TEST_F(EditBoxController, EditingReachesTheEditBoxInOrderWithTheText) {
    FakeEditBox box;
    UIEditBoxImplIOS_objc* c = makeController(&box, 1);
    // Opening the keyboard makes the view first responder and produces the "began" entry. The
    // host's text needs that focus to find its target.
    c->openKeyboard();
    ASSERT_TRUE(c->textInput()->isFirstResponder());
    EXPECT_TRUE(c->isEditState());
    EXPECT_TRUE(view()->isKeyboardShown());
    // Typed as the platform host types it: the first responder gets the text.
    host->perform({platform::InputAction::Kind::TEXT_INSERT, 0, 0, 0, 0, false, false, "h"});
    host->perform({platform::InputAction::Kind::TEXT_INSERT, 0, 0, 0, 0, false, false, "\xc3\xa9"});
    // In the single-line field a line break ends the editing instead of entering the text, so no
    // "changed" entry follows it.
    host->perform({platform::InputAction::Kind::TEXT_INSERT, 0, 0, 0, 0, false, false, "\n"});
    // The order is the contract. "ended" prints the stored text, so storing must come before the
    // delegate's end report; "return" follows it, and the end step with the text comes last.
    const std::vector<std::string> expected = {
        "began",           "changed h", "changed h\xc3\xa9",  "update",
        "ended h\xc3\xa9", "return",    "end step h\xc3\xa9",
    };
    EXPECT_EQ(box.log, expected);
    EXPECT_FALSE(c->isEditState());
    EXPECT_FALSE(c->textInput()->isFirstResponder());
    EXPECT_FALSE(view()->isKeyboardShown());

    // The multi-line view takes the return key as a line break; its end runs the update
    // step before the report.
    box.log.clear();
    // The mode change carries the typed text into the new view, which is why the line break below
    // yields the old text plus "\n" and not a lone "\n".
    c->setInputMode(0);
    c->openKeyboard();
    c->textInput()->insertText("\n");
    c->closeKeyboard();
    // "return" appears here although the return key only added a line break: it belongs to the end
    // of editing started by closeKeyboard.
    const std::vector<std::string> multi = {
        "began",  "changed h\xc3\xa9\n",  "update", "update", "ended h\xc3\xa9\n",
        "return", "end step h\xc3\xa9\n",
    };
    EXPECT_EQ(box.log, multi);
    // Closing also takes the view off its parent, so an idle controller leaves nothing on the GL
    // view.
    EXPECT_EQ(c->textInput()->superview(), nullptr);
}

TEST_F(EditBoxController, TheMultiLinePlaceholderFadesOutOverAQuarterSecond) {
    double now = 100.0;
    // The animation time comes from a local variable, so the fade can be sampled at exact moments
    // without waiting.
    UIView::setAnimationClock([&now] { return now; });
    auto* field = GEUIMultilineTextField::textViewWithFrame(Rect(0, 0, 200, 100));
    field->setPlaceholder("write here");
    UILabel* label = field->placeHolderLabel();
    EXPECT_EQ(label->frame().origin, Vec2(8, 8));
    // The label keeps 8 points free on both sides: 200 - 2 * 8 = 184.
    EXPECT_FLOAT_EQ(label->frame().size.width, 184);
    EXPECT_GT(label->frame().size.height, 0);
    field->setText("");
    // A full fade's length passes before alpha is read, so a change started by setText("") would
    // have finished and the label starts the next part fully visible.
    now += 0.25;
    ASSERT_FLOAT_EQ(label->alpha(), 1.0f);  // showing

    // The first character starts the fade at the current clock value, which start repeats below
    // because now has not moved in between.
    field->setText("x");
    // The fade is linear: after 0.125 of 0.25 seconds alpha is 1 - 0.5 = 0.5. Past the end it
    // stays at 0.
    const std::pair<double, float> samples[] = {{0.0, 1.0f}, {0.125, 0.5f}, {0.25, 0.0f}, {1.0, 0.0f}};
    double start = now;
    for (auto [t, alpha] : samples) {
        now = start + t;
        EXPECT_NEAR(label->alpha(), alpha, 1e-5) << t;
    }
    // Without a placeholder nothing fades.
    auto* bare = GEUIMultilineTextField::textViewWithFrame(Rect(0, 0, 200, 100));
    bare->setText("y");
    EXPECT_FALSE(bare->placeHolderLabel()->isAnimatingAlpha());
    // The clock function refers to the local now, so it is given up before that variable goes out
    // of scope.
    UIView::setAnimationClock(nullptr);
}

// The inset is 5 design units times the view's horizontal scale, divided by the content scale
// factor, and applies to the single-line and multi-line fields alike.
TEST_F(EngineTextFields, TheTextInsetFollowsTheGLViewsScale) {
    GLView* glView = Director::getInstance()->getOpenGLView();
    auto* single = GEUISingleLineTextField::fieldWithFrame(Rect(0, 0, 200, 40));
    auto* multi = GEUIMultilineTextField::textViewWithFrame(Rect(0, 0, 200, 40));
    const struct {
        float designWidth, designHeight;
        float inset;
    } cases[] = {{360, 640, 5.0f}, {180, 320, 10.0f}, {720, 1280, 2.5f}};
    for (const auto& k : cases) {
        // The three sizes share one aspect ratio, so only the scale changes: half the design width
        // doubles it and the inset grows from 5 to 10, twice the width halves it to 2.5.
        glView->setDesignResolutionSize(k.designWidth, k.designHeight, ResolutionPolicy::NO_BORDER);
        // The inset is taken from all four sides. At 10 the 200 by 40 bounds leave a 180 by 20
        // rectangle at (10, 10).
        Rect expected(k.inset, k.inset, 200 - 2 * k.inset, 40 - 2 * k.inset);
        EXPECT_TRUE(single->textRectForBounds(single->bounds()).equals(expected)) << k.designWidth;
        EXPECT_TRUE(single->editingRectForBounds(single->bounds()).equals(expected)) << k.designWidth;
        EXPECT_TRUE(multi->textRectForBounds(multi->bounds()).equals(expected)) << k.designWidth;
    }
    glView->setDesignResolutionSize(360, 640, ResolutionPolicy::NO_BORDER);
    ASSERT_TRUE(glView->setContentScaleFactor(2.0f));
    // The expected value reads the scale from the view itself, so the check covers the division by
    // the content scale factor whatever the scale is.
    EXPECT_FLOAT_EQ(textFieldInset(), glView->getScaleX() * 5.0f / 2.0f);
    glView->setContentScaleFactor(1.0f);
}

// Both fields go through the same gestures, so the only difference between the cases is the
// field's class.
TEST_F(EngineTextFields, ATapOnTheGLViewEndsEditingOnlyInTheEnginesFields) {
    struct Case {
        bool engineField;
        bool stillEditing;
    } cases[] = {{true, false}, {false, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.engineField);
        UITextField* field = k.engineField ? GEUISingleLineTextField::fieldWithFrame(Rect(20, 40, 240, 48))
                                           : UITextField::fieldWithFrame(Rect(20, 40, 240, 48));
        view()->addSubview(field);
        tap(100, 60);  // on the field: it takes the focus
        ASSERT_TRUE(field->isFirstResponder());
        ASSERT_TRUE(view()->isKeyboardShown());
        // Counted after the tap and before the outside touch, so the difference below belongs to
        // that touch alone.
        const int touchesBefore = GLView::getLiveTouchCount();
        // At y = 400 the touch is well below the field, which spans 40 to 88.
        std::vector<GEEAGLView::PlatformTouch> outside{{9, 100, 400}};
        view()->touchesBegan(outside);
        EXPECT_EQ(GLView::getLiveTouchCount(), touchesBefore + 1);  // the engine has the touch
        // The touch is ended before the focus checks so that no live touch is carried into the
        // next case.
        view()->touchesEnded(outside);
        EXPECT_EQ(field->isFirstResponder(), k.stillEditing);
        EXPECT_EQ(view()->isKeyboardShown(), k.stillEditing);
        // The platform's own field still has the focus here; removing it from its parent must drop
        // the keyboard as well, or the next case would start with one showing.
        field->removeFromSuperview();
        EXPECT_FALSE(view()->isKeyboardShown());
    }
}

}  // namespace
}  // namespace ge2d
