#pragma once
// GameCenterPanel: the local game centre's views drawn in the engine, over the running
// scene. The leaderboard lists the local player's best scores of today from the journal, the
// achievements their latest percentages, and the challenge composer its score, message and
// the friends it would go to, or that there is nobody to pick. Its words come from the
// language tables. The lines fill the room under the title, and lines beyond it are scrolled
// to; a friend's name too long for its row is set smaller, then cut with an ellipsis. The
// close button and the back key close the view through the game centre's
// gameCenterViewControllerDidFinish, once.

#include <string>
#include <vector>

#include "game/screens/zuGameCenter.h"
#include "scene/Node.h"

class zuButton;
namespace ge2d::ui {
class ScrollView;
}

class GameCenterPanel : public ge2d::Node {
public:
    static constexpr const char* kName = "gamecenter_panel";
    static constexpr int kZOrder = 300;  // over the settings and the help
    static constexpr int kMostScores = 5;

    static GameCenterPanel* create(const GameCenterView& view, const std::string& journal);
    ~GameCenterPanel() override;

    // Shows the view over `parent` (the running scene), in place of a panel already there
    // (the game centre has moved on to the new view). Null when the panel cannot be made.
    static GameCenterPanel* Present(ge2d::Node* parent, const GameCenterView& view);

    // The title and the lines of a view, top to bottom.
    static std::string Title(const GameCenterView& view);
    static std::vector<std::string> Lines(const GameCenterView& view, const std::string& journal);

    // Tells the game centre the view is done and takes the panel off the screen; once.
    void Close();

    const GameCenterView& GetView() const { return m_view; }
    zuButton* GetCloseButton() const { return m_close; }
    // The lines under the title, in the scroll view that holds them.
    ge2d::ui::ScrollView* GetLines() const { return m_lines; }

private:
    GameCenterPanel() = default;
    bool initWithView(const GameCenterView& view, const std::string& journal);
    // Off the screen without telling the game centre: it already shows another view.
    void Dismiss();
    // The lines, top down; the last `names` of them are players' names.
    void AddLines(const std::vector<std::string>& lines, size_t names);

    GameCenterView m_view;
    zuButton* m_close = nullptr;
    ge2d::ui::ScrollView* m_lines = nullptr;
    bool m_closed = false;
};
