#pragma once
// The help pages. HowPlay is the page shown before map 7: one text, two pictures and an OK
// button that starts the run. HowPlayAll is the complete help: one long scrolling page of
// every text and picture with a fixed OK button; it is opened over the running scene (from
// the settings, or from the in-play screen, which holds its run until the close callback).
//
// Every label and picture is named after its text key or frame name, so a test can find it.

#include <functional>

#include "core/math/Color.h"
#include "game/display/zuDisplay.h"
#include "scene/Node.h"

namespace ge2d {
class Scene;
namespace ui {
class ScrollView;
}
}  // namespace ge2d

class zuButton;

class HowPlay : public ge2d::Node {
public:
    static HowPlay* create();
    ~HowPlay() override;
    bool init() override;

    // The page's own scene (a background, then this node); the caller shows it.
    ge2d::Scene* GetScene() const { return m_scene; }
    int GetMapId() const { return m_mapId; }
    zuButton* GetOKButton() const { return m_ok; }

private:
    HowPlay() = default;
    void AddPage();
    zuButton* NewOKBtn();

    ge2d::Scene* m_scene = nullptr;
    ge2d::Color3B m_textColor{zuDisplay::kGuideText.r, zuDisplay::kGuideText.g, zuDisplay::kGuideText.b};
    int m_mapId = 0;
    zuButton* m_ok = nullptr;
    bool m_started = false;  // the run was started: a second tap must not start another
};

class HowPlayAll : public ge2d::Node {
public:
    static HowPlayAll* create();
    ~HowPlayAll() override;
    bool init() override;

    // Runs when the player closes the page (OK button or back key); may be empty.
    std::function<void()> closeCallback;

    // Runs the close callback once and takes the page off the screen.
    void Close();

    zuButton* GetOKButton() const { return m_ok; }
    ge2d::ui::ScrollView* GetScrollView() const { return m_scroll; }

    static constexpr float kInnerHeight = 3450;
    static constexpr float kOkY = 200;      // the fixed OK button's centre
    static constexpr float kOkMargin = 16;  // between the button and the scrolling page

private:
    HowPlayAll() = default;
    void AddSections(float width);
    void AddRemovalDemo(ge2d::Node* section);

    ge2d::Color3B m_textColor{zuDisplay::kGuideText.r, zuDisplay::kGuideText.g, zuDisplay::kGuideText.b};
    ge2d::Node* m_section = nullptr;
    ge2d::ui::ScrollView* m_scroll = nullptr;
    zuButton* m_ok = nullptr;
    bool m_closed = false;
};
