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
constexpr float kMessageLines = 4.0f;
constexpr float kButtonHeight = 48.0f;

struct Pending {
    std::string title;
    std::string message;
};

std::deque<Pending>& queue() {
    static std::deque<Pending> pending;
    return pending;
}

UIAlertView*& showing() {
    static UIAlertView* view = nullptr;
    return view;
}

GEEAGLView* glPlatformView() {
    if (!Director::hasInstance()) return nullptr;
    GLView* glView = Director::getInstance()->getOpenGLView();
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
    queue().push_back(Pending{title, message});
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
    if (!gl || queue().empty()) return false;
    Pending next = queue().front();
    queue().pop_front();
    UIAlertView* view = make(next.title, next.message, gl->rootView()->bounds());
    if (!view) return false;
    showing() = view;
    view->retain();
    gl->addSubview(view);
    return true;
}

bool UIAlertView::dismissCurrent() {
    UIAlertView* view = showing();
    if (!view) return false;
    showing() = nullptr;
    view->removeFromSuperview();
    view->release();
    presentNext();
    return true;
}

void UIAlertView::dismissAll() {
    queue().clear();
    dismissCurrent();
}

UIAlertView* UIAlertView::make(const std::string& title, const std::string& message, const Rect& frame) {
    auto* view = new (std::nothrow) UIAlertView();
    if (!view) return nullptr;
    view->initWithFrame(frame);
    view->_title = title;
    view->_message = message;
    view->build();
    view->autorelease();
    return view;
}

void UIAlertView::build() {
    setBackgroundColor(Color4F(0, 0, 0, 0.5f));
    const Size& size = frame().size;
    float width = std::min(kPanelMaxWidth, size.width - 2 * kMargin);
    float messageHeight = kMessageSize * 1.2f * kMessageLines;
    float height = kMargin + kTitleSize * 1.3f + kMargin / 2 + messageHeight + kMargin + kButtonHeight;
    _panel = UIView::viewWithFrame(Rect((size.width - width) / 2, (size.height - height) / 2, width, height));
    _panel->setBackgroundColor(Color4F(0.97f, 0.97f, 0.97f, 1.0f));
    _panel->setUserInteractionEnabled(false);
    addSubview(_panel);
    float inner = width - 2 * kMargin;
    float y = kMargin;
    addLabel(_panel, Rect(kMargin, y, inner, kTitleSize * 1.3f), _title, kTitleSize, Color4F::BLACK, false);
    y += kTitleSize * 1.3f + kMargin / 2;
    addLabel(_panel, Rect(kMargin, y, inner, messageHeight), _message, kMessageSize,
             Color4F(0.2f, 0.2f, 0.2f, 1), true);
    _button = UIView::viewWithFrame(Rect(0, height - kButtonHeight, width, kButtonHeight));
    _button->setBackgroundColor(Color4F(0.85f, 0.9f, 1.0f, 1.0f));
    _button->setUserInteractionEnabled(false);
    _panel->addSubview(_button);
    UILabel* ok = addLabel(
        _button, Rect(width / 2 - 20, (kButtonHeight - kTitleSize * 1.2f) / 2, 60, kTitleSize * 1.2f),
        kButtonTitle, kTitleSize, Color4F(0.1f, 0.35f, 0.9f, 1.0f), false);
    (void)ok;
}

Rect UIAlertView::buttonFrame() const {
    const Rect& p = _panel->frame();
    const Rect& b = _button->frame();
    return Rect(p.origin.x + b.origin.x, p.origin.y + b.origin.y, b.size.width, b.size.height);
}

void UIAlertView::touchEnded(const Vec2& point) {
    if (showing() == this && buttonFrame().containsPoint(point)) dismissCurrent();
}

}  // namespace ge2d
