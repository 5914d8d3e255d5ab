#pragma once
// Platform views shown over the GL view: a small view tree of our own in place of the
// phone's. Frames are in points, origin at the top left of the superview. The GL view
// draws its views after the scene, in order, with engine nodes (headless too, so
// screenshots show them), and a touch inside a view goes to the view, not to the engine.
//
// Index: fonts; UIView (geometry, hierarchy, responder, touches, text input, drawing,
// alpha animation); UILabel.

#include <functional>
#include <string>
#include <vector>

#include "core/base/Ref.h"
#include "core/math/Color.h"
#include "core/math/Geometry.h"

namespace ge2d {

class DrawNode;
class GEEAGLView;
class Label;
class Node;

// A font by name and size in points; the name picks one of the project's own fonts.
struct UIFont {
    std::string fontName;
    float pointSize = 17.0f;

    static UIFont systemFontOfSize(float size) { return UIFont{"Helvetica", size}; }
    bool operator==(const UIFont& o) const { return fontName == o.fontName && pointSize == o.pointSize; }
};

class UIView : public Ref {
public:
    // Autoreleased.
    static UIView* viewWithFrame(const Rect& frame);
    ~UIView() override;

    // The class name the platform answers when asked at run time.
    virtual const char* className() const { return "UIView"; }

    // --- geometry --------------------------------------------------------------------------
    const Rect& frame() const { return _frame; }
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return Rect(0, 0, _frame.size.width, _frame.size.height); }
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden) { _hidden = hidden; }
    const Color4F& backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(const Color4F& colour) { _backgroundColor = colour; }
    bool isUserInteractionEnabled() const { return _userInteraction; }
    void setUserInteractionEnabled(bool on) { _userInteraction = on; }

    // --- alpha, animated on the frame clock ------------------------------------------------
    float alpha() const;
    // Sets the value at once and ends an animation in progress.
    void setAlpha(float alpha);
    // Moves from the present value to `alpha` linearly over `seconds`.
    void animateAlpha(float alpha, double seconds);
    bool isAnimatingAlpha() const;
    // The animation clock: the run loop's clock unless a test sets its own.
    static void setAnimationClock(std::function<double()> clock);
    static double animationTime();

    // --- hierarchy: a view retains its subviews ----------------------------------------------
    void addSubview(UIView* view);
    void removeFromSuperview();
    void sendSubviewToBack(UIView* view);
    UIView* superview() const { return _superview; }
    const std::vector<UIView*>& subviews() const { return _subviews; }
    // The GL view this view is shown on, or null while it is not on one.
    GEEAGLView* eaglView() const;

    // --- responder ---------------------------------------------------------------------------
    virtual bool canBecomeFirstResponder() const { return false; }
    // False when the view cannot take input or is not on a GL view; the previous first
    // responder (a view, or the GL view's own text input) resigns first.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return _firstResponder; }
    // This view or the first of its descendants that is first responder, or null.
    UIView* findFirstResponder();

    // --- touches: points in this view's bounds -------------------------------------------------
    // The deepest visible, interactive view under a point of the superview's space, or null.
    UIView* hitTest(const Vec2& pointInSuperview);
    Vec2 convertFromRoot(const Vec2& pointInRoot) const;
    virtual void touchBegan(const Vec2&) {}
    virtual void touchMoved(const Vec2&) {}
    virtual void touchEnded(const Vec2&) {}
    virtual void touchCancelled() {}

    // --- typed text for the first responder --------------------------------------------------
    virtual void insertText(const std::string&) {}
    virtual void deleteBackward() {}

    // --- drawing ------------------------------------------------------------------------------
    // Brings the view's nodes up to date under `parent` (the superview's node), then its
    // subviews'. `parentAlpha` is the alpha of the superviews.
    void syncDrawing(Node* parent, float parentHeight, float parentAlpha);
    // The view's node, made on first drawing; null before.
    Node* node() const { return _node; }

    virtual bool initWithFrame(const Rect& frame);

protected:
    UIView() = default;
    // The view's own drawing under its node (origin bottom left, in points). The default
    // fills the bounds with the background colour.
    virtual void drawContent(float alpha);
    // Runs before the drawing when a layout was asked for.
    virtual void layoutSubviews() {}
    void setNeedsLayout() { _needsLayout = true; }
    DrawNode* fillNode();
    // A rectangle of this view's bounds (origin top left) in node space (origin bottom left).
    Rect toNodeSpace(const Rect& rect) const;

    friend class GEEAGLView;
    GEEAGLView* _eaglView = nullptr;  // set on the GL view's root only

private:
    void detach(UIView* view);

    Rect _frame;
    bool _hidden = false;
    bool _userInteraction = true;
    bool _firstResponder = false;
    bool _needsLayout = true;
    Color4F _backgroundColor = Color4F(0, 0, 0, 0);
    float _alpha = 1.0f;
    float _alphaFrom = 1.0f;
    double _alphaStart = 0.0;
    double _alphaDuration = 0.0;
    UIView* _superview = nullptr;
    std::vector<UIView*> _subviews;
    Node* _node = nullptr;
    DrawNode* _fill = nullptr;
};

// A line or block of text in one font and colour.
class UILabel : public UIView {
public:
    static UILabel* labelWithFrame(const Rect& frame);
    ~UILabel() override;
    const char* className() const override { return "UILabel"; }

    const std::string& text() const { return _text; }
    void setText(const std::string& text) { _text = text; }
    const UIFont& font() const { return _font; }
    void setFont(const UIFont& font) { _font = font; }
    const Color4F& textColor() const { return _textColor; }
    void setTextColor(const Color4F& colour) { _textColor = colour; }
    // 0: as many lines as the text needs.
    int numberOfLines() const { return _lines; }
    void setNumberOfLines(int lines) { _lines = lines; }
    bool wordWrap() const { return _wordWrap; }
    void setWordWrap(bool on) { _wordWrap = on; }
    // Height to fit the text at the present width (one line a font size and a fifth).
    void sizeToFit();

protected:
    void drawContent(float alpha) override;

private:
    std::string _text;
    UIFont _font;
    Color4F _textColor = Color4F::BLACK;
    int _lines = 1;
    bool _wordWrap = false;
    Label* _label = nullptr;
};

// Draws `text` in `font` and `colour` into `label` (made on first use under `parent`),
// placed in `box` (node space, origin bottom left); vertically centred when asked, else
// from the top. Shared by the label and the text fields.
void drawViewText(Node* parent, Label** label, const std::string& text, const UIFont& font,
                  const Color4F& colour, float alpha, const Rect& box, bool centreVertically, bool wrap);

}  // namespace ge2d
