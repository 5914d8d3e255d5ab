#pragma once
// SharePanel: what the phone's share sheet shows, drawn in the engine over the running
// scene: the picture that was saved and the place it was saved to (in UTF-8, U+FFFD in place of
// each sequence of the path that is not). A tap anywhere or the back key closes it; a new share
// takes the place of one still shown.

#include <functional>
#include <string>

#include "scene/Node.h"

namespace ge2d {
class Label;
class Sprite;
}  // namespace ge2d

class SharePanel : public ge2d::Node {
public:
    static constexpr const char* kName = "share_panel";
    static constexpr int kZOrder = 300;  // over the result panels, as the game centre's views

    // Shows the picture of `path` over `parent`; null when there is no parent or the
    // picture does not load (logged).
    static SharePanel* Present(ge2d::Node* parent, const std::string& path);

    // How wide a line of text is drawn.
    using Measure = std::function<float(const std::string& line)>;
    // The place's lines are drawn no wider than this, inside the panel's rim.
    static constexpr float kPlaceWidth = 460;

    // The path broken after its slashes into lines no wider than `width` as `measure` draws
    // them, a part wider than a line cut between two of its characters (a line narrower than
    // one character still takes it); with `most` set, no more than that many lines: the first,
    // an ellipsis, and the last ones.
    static std::string PathLines(const std::string& path, const Measure& measure, float width,
                                 size_t most = 0);

    void Close();

    ge2d::Sprite* GetPicture() const { return m_picture; }
    ge2d::Label* GetPlaceLabel() const { return m_place; }

private:
    SharePanel() = default;
    bool initWithFile(const std::string& path);

    ge2d::Sprite* m_picture = nullptr;
    ge2d::Label* m_place = nullptr;
    bool m_closed = false;
};
