#pragma once
// The host's presenter of the SDK's own cross-promotion offer: it draws a checked picture
// full-screen and reports a tap on the picture and the close button.

#include <functional>
#include <string>

struct WQCPADPicture {
    std::string png;  // a checked PNG
    int width = 0, height = 0;
};

class WQCPADPresenter {
public:
    virtual ~WQCPADPresenter() = default;
    // Shows the picture full-screen; the host calls onTap when the picture is tapped and
    // onClose when the close button is pressed.
    virtual void present(const WQCPADPicture& picture, std::function<void()> onTap,
                         std::function<void()> onClose) = 0;
    virtual void dismiss() = 0;
};
