#pragma once
// UIAlertView: the message box in a window: a modal panel over the GL view (a shade, the
// title, the message and an "OK" button). Showing returns at once; OK or the back key
// closes it, and boxes asked for meanwhile show one after the other. While a box shows, it
// takes every touch.

#include <deque>
#include <string>

#include "platform/UIView.h"

namespace ge2d {

class UIAlertView : public UIView {
public:
    static constexpr const char* kButtonTitle = "OK";

    // Queues a box; it shows at once when no other box shows. Without a GL view nothing
    // shows (the message box's log line remains).
    static void show(const std::string& title, const std::string& message);
    // The box showing, or null.
    static UIAlertView* current();
    static size_t queuedCount();
    // Closes the box showing (the next one shows); false when none shows.
    static bool dismissCurrent();
    // Drops every box, shown or queued.
    static void dismissAll();

    const char* className() const override { return "UIAlertView"; }
    const std::string& title() const { return _title; }
    const std::string& message() const { return _message; }
    // The OK button's frame, in the box's points.
    Rect buttonFrame() const;

    void touchEnded(const Vec2& point) override;

private:
    UIAlertView() = default;
    static UIAlertView* make(const std::string& title, const std::string& message, const Rect& frame);
    static bool presentNext();
    void build();

    std::string _title;
    std::string _message;
    UIView* _panel = nullptr;
    UIView* _button = nullptr;
};

}  // namespace ge2d
