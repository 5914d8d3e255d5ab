/*
 * Shows message boxes one at a time over the GL view. show queues a request, and presentNext turns
 * the oldest one into a view when none is showing; a button touch or dismissCurrent ends in close,
 * which removes the box, presents the next and only then calls the handler. The queue and the
 * showing pointer are shared by all boxes and have no lock, so calls belong on one thread. The
 * showing pointer holds its own reference, taken in presentNext and released in close.
 */
#include "platform/UIAlertView.h"

#include <algorithm>
#include <new>

#include "director/Director.h"
#include "director/GLView.h"
#include "platform/GEEAGLView.h"

namespace ge2d {

namespace {

constexpr float kPanelMaxWidth = 420.0f;
constexpr float kMargin = 16.0f;
constexpr float kTitleSize = 22.0f;
constexpr float kMessageSize = 17.0f;
// The message area is always this many lines high, so the panel's height does not depend on the
// text.
constexpr float kMessageLines = 4.0f;
constexpr float kButtonHeight = 48.0f;

}  // namespace

// Defined ahead of queue, whose deque needs the complete type.
struct UIAlertView::Request {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    ClickHandler onClick;
};

namespace {

std::deque<UIAlertView::Request>& queue() {
    static std::deque<UIAlertView::Request> pending;
    return pending;
}

// Returns a reference so that presentNext and close can assign the pointer.
UIAlertView*& showing() {
    static UIAlertView* view = nullptr;
    return view;
}

GEEAGLView* glPlatformView() {
    if (!Director::hasInstance()) return nullptr;
    GLView* glView = Director::getInstance()->getOpenGLView();
    // The cast is unchecked: the view set on the GLView must be a GEEAGLView.
    return glView ? static_cast<GEEAGLView*>(glView->getEAGLView()) : nullptr;
}

UILabel* addLabel(UIView* parent, const Rect& frame, const std::string& text, float size,
                  const Color4F& colour, bool wrap) {
    UILabel* label = UILabel::labelWithFrame(frame);
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(size));
    label->setTextColor(colour);
    label->setWordWrap(wrap);
    label->setNumberOfLines(wrap ? 0 : 1);
    label->setUserInteractionEnabled(false);
    parent->addSubview(label);
    return label;
}

}  // namespace

void UIAlertView::show(const std::string& title, const std::string& message) {
    show(title, message, kButtonTitle, "", nullptr);
}

void UIAlertView::show(const std::string& title, const std::string& message, const std::string& cancelTitle,
                       const std::string& otherTitle, const ClickHandler& onClick) {
    // The cancel title always goes in first, which makes its index 0 and ensures at least one
    // button.
    Request request{title, message, {cancelTitle}, onClick};
    if (!otherTitle.empty()) request.buttons.push_back(otherTitle);
    queue().push_back(std::move(request));
    if (!showing()) presentNext();
}

UIAlertView* UIAlertView::current() {
    return showing();
}

size_t UIAlertView::queuedCount() {
    return queue().size();
}

bool UIAlertView::presentNext() {
    GEEAGLView* gl = glPlatformView();
    // Without a GL view the request stays queued; a later show tries again, starting with the
    // oldest.
    if (!gl || queue().empty()) return false;
    Request next = queue().front();
    queue().pop_front();
    UIAlertView* view = make(next, gl->rootView()->bounds());
    if (!view) return false;
    showing() = view;
    // make returns an autoreleased view, so the showing pointer needs this reference to outlast
    // the pool.
    view->retain();
    gl->addSubview(view);
    return true;
}

bool UIAlertView::dismissCurrent() {
    return close(kCancelIndex);
}

bool UIAlertView::close(int index) {
    UIAlertView* view = showing();
    if (!view) return false;
    // The handler runs after the box is gone: it may show another.
    const ClickHandler onClick = view->_onClick;
    // Cleared first, so that a touch still reaching the old box is ignored by touchEnded.
    showing() = nullptr;
    view->removeFromSuperview();
    view->release();
    // Comes before the handler: a box already waiting takes the screen, and one the handler asks
    // for queues behind it. With an empty queue the handler's box shows at once.
    presentNext();
    if (onClick) onClick(index);
    return true;
}

void UIAlertView::dismissAll() {
    // Emptied before closing, or close would present the next box. The handler is cleared for the
    // same reason: close would call it.
    queue().clear();
    if (UIAlertView* view = showing()) view->_onClick = nullptr;
    dismissCurrent();
}

UIAlertView* UIAlertView::make(const Request& request, const Rect& frame) {
    auto* view = new (std::nothrow) UIAlertView();
    if (!view) return nullptr;
    view->initWithFrame(frame);
    view->_title = request.title;
    view->_message = request.message;
    view->_buttonTitles = request.buttons;
    view->_onClick = request.onClick;
    // build lays out from the frame and the texts, so both must be set before it.
    view->build();
    view->autorelease();
    return view;
}

void UIAlertView::build() {
    setBackgroundColor(Color4F(0, 0, 0, 0.5f));
    const Size& size = frame().size;
    // On a view 320 wide the panel is 288 wide, leaving a margin of 16 on each side.
    float width = std::min(kPanelMaxWidth, size.width - 2 * kMargin);
    float messageHeight = kMessageSize * 1.2f * kMessageLines;
    // Margin 16, title 28.6, half margin 8, message 81.6, margin 16 and buttons 48 add up to
    // 198.2.
    float height = kMargin + kTitleSize * 1.3f + kMargin / 2 + messageHeight + kMargin + kButtonHeight;
    _panel = UIView::viewWithFrame(Rect((size.width - width) / 2, (size.height - height) / 2, width, height));
    _panel->setBackgroundColor(Color4F(0.97f, 0.97f, 0.97f, 1.0f));
    // The panel and its buttons take no touches themselves; touchEnded on the box works out which
    // button was hit.
    _panel->setUserInteractionEnabled(false);
    addSubview(_panel);
    float inner = width - 2 * kMargin;
    float y = kMargin;
    addLabel(_panel, Rect(kMargin, y, inner, kTitleSize * 1.3f), _title, kTitleSize, Color4F::BLACK, false);
    y += kTitleSize * 1.3f + kMargin / 2;
    addLabel(_panel, Rect(kMargin, y, inner, messageHeight), _message, kMessageSize,
             Color4F(0.2f, 0.2f, 0.2f, 1), true);
    // Side by side, cancel on the left, a thin gap between them.
    const float count = static_cast<float>(_buttonTitles.size());
    const float gap = 2.0f;
    // Two buttons on a 288 panel are 143 wide, at x 0 and 145; a single one fills the width.
    const float buttonWidth = (width - gap * (count - 1)) / count;
    for (size_t i = 0; i < _buttonTitles.size(); ++i) {
        const float x = static_cast<float>(i) * (buttonWidth + gap);
        UIView* button = UIView::viewWithFrame(Rect(x, height - kButtonHeight, buttonWidth, kButtonHeight));
        button->setBackgroundColor(Color4F(0.85f, 0.9f, 1.0f, 1.0f));
        button->setUserInteractionEnabled(false);
        _panel->addSubview(button);
        // Labels draw from their left edge: centre on a rough width of half an em a letter.
        const float textWidth = std::min(buttonWidth - kMargin, _buttonTitles[i].size() * kTitleSize * 0.5f);
        // "OK" is estimated at 22 wide, so on a 143 button it starts at 60.5. The label runs on to
        // the button's right edge, leaving room when the estimate is too small.
        addLabel(button,
                 Rect((buttonWidth - textWidth) / 2, (kButtonHeight - kTitleSize * 1.2f) / 2,
                      buttonWidth - (buttonWidth - textWidth) / 2, kTitleSize * 1.2f),
                 _buttonTitles[i], kTitleSize, Color4F(0.1f, 0.35f, 0.9f, 1.0f), false);
        _buttons.push_back(button);
    }
}

Rect UIAlertView::buttonFrame(size_t index) const {
    // Button frames are relative to the panel, so its origin is added: in a 320 by 480 view, the
    // second of two buttons is at x 16 + 145 = 161. index must be below buttonCount.
    const Rect& p = _panel->frame();
    const Rect& b = _buttons[index]->frame();
    return Rect(p.origin.x + b.origin.x, p.origin.y + b.origin.y, b.size.width, b.size.height);
}

void UIAlertView::touchEnded(const Vec2& point) {
    if (showing() != this) return;
    for (size_t i = 0; i < _buttons.size(); ++i) {
        if (buttonFrame(i).containsPoint(point)) {
            // close may release the last reference to this box, so return at once without touching
            // its members. A touch outside the buttons, or in the gap, leaves the box open.
            close(static_cast<int>(i));
            return;
        }
    }
}

}  // namespace ge2d
