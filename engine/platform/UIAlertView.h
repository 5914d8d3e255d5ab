#pragma once
// UIAlertView: the message box in a window: a modal panel over the GL view (a shade, the
// title, the message and its buttons: "OK" alone, or a cancel button on the left and one
// other on the right). Showing returns at once; a button or the back key (as cancel) closes
// it and then hands the button's index to the box's click handler; boxes asked for meanwhile
// show one after the other. While a box shows, it takes every touch.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/UIView.h"

namespace ge2d {

class UIAlertView : public UIView {
public:
    static constexpr const char* kButtonTitle = "OK";
    // The cancel button's index; the other button is 1.
    static constexpr int kCancelIndex = 0;
    using ClickHandler = std::function<void(int buttonIndex)>;

    // Queues a box; it shows at once when no other box shows. Without a GL view nothing
    // shows (the message box's log line remains).
    static void show(const std::string& title, const std::string& message);
    // The same with a cancel button (index 0) and, when `otherTitle` is not empty, one other
    // (index 1); `onClick` gets the index of the button that closed the box.
    static void show(const std::string& title, const std::string& message, const std::string& cancelTitle,
                     const std::string& otherTitle, const ClickHandler& onClick);
    // The box showing, or null.
    static UIAlertView* current();
    static size_t queuedCount();
    // Closes the box showing as its cancel button does (the next one shows); false when
    // none shows.
    static bool dismissCurrent();
    // Drops every box, shown or queued, without answering any.
    static void dismissAll();

    const char* className() const override { return "UIAlertView"; }
    const std::string& title() const { return _title; }
    const std::string& message() const { return _message; }
    size_t buttonCount() const { return _buttons.size(); }
    const std::string& buttonTitle(size_t index) const { return _buttonTitles[index]; }
    // A button's frame (0: OK or cancel), in the box's points.
    Rect buttonFrame(size_t index = kCancelIndex) const;

    void touchEnded(const Vec2& point) override;

    // A box waiting for its turn.
    struct Request;

private:
    UIAlertView() = default;
    static UIAlertView* make(const Request& request, const Rect& frame);
    static bool presentNext();
    // Closes the box showing, then answers with `index`.
    static bool close(int index);
    void build();

    std::string _title;
    std::string _message;
    std::vector<std::string> _buttonTitles;
    ClickHandler _onClick;
    UIView* _panel = nullptr;
    std::vector<UIView*> _buttons;
};

}  // namespace ge2d
