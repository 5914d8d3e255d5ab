#include "game/screens/GameCenterPanel.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "core/base/Log.h"
#include "game/play/GameData.h"
#include "game/play/zuButton.h"
#include "game/play/zuDisplay.h"
#include "scene/Layer.h"
#include "text/Label.h"

using namespace ge2d;

namespace {

constexpr float kLineHeight = 64;
constexpr float kLineGap = 16;
const Color4B kTextColor(100, 100, 100, 255);

std::string Text(const char* key) {
    return GameData::GetInstance()->GetText(key);
}

Label* NewLine(const std::string& text, int size) {
    Label* label = zuDisplay::GetInstance()->NewLabel(text, size);
    label->setTextColor(kTextColor);
    return label;
}

std::string ScoreText(int64_t score) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, score);
    return text;
}

std::vector<std::string> LeaderboardLines(const GameCenterView& view, const std::string& journal) {
    std::vector<std::string> lines;
    const std::vector<int64_t> scores = zuGameCenter::ParseScores(journal, view.leaderboard, view.day);
    if (scores.empty()) lines.push_back(Text("gc_no_scores"));
    for (size_t i = 0; i < scores.size() && i < GameCenterPanel::kMostScores; ++i)
        lines.push_back(std::to_string(i + 1) + ".  " + ScoreText(scores[i]));
    // The best the game kept, as the player sees it beside the daily map: a day without
    // scores yet still shows it.
    if (view.kept > 0)
        lines.push_back(
            GameData::GetInstance()->GetTextWithNumber("gc_your_best", static_cast<int>(view.kept)));
    return lines;
}

std::vector<std::string> AchievementLines(const std::string& journal) {
    std::vector<std::string> lines;
    for (const auto& reached : zuGameCenter::ParseAchievements(journal)) {
        char percent[32];
        std::snprintf(percent, sizeof percent, "%.0f %%", reached.second);
        lines.push_back(reached.first + "  " + percent);
    }
    if (lines.empty()) lines.push_back(Text("gc_no_achievements"));
    return lines;
}

std::vector<std::string> ChallengeLines(const GameCenterView& view) {
    char score[160];
    std::snprintf(score, sizeof score, "%s %s", Text("gc_score").c_str(), ScoreText(view.score).c_str());
    std::vector<std::string> lines{score, view.message};
    if (view.players.empty()) {
        lines.push_back(Text("gc_no_friends"));
        return lines;
    }
    lines.push_back(Text("gc_send_to"));
    for (const std::string& name : view.players) lines.push_back(name);
    return lines;
}

}  // namespace

GameCenterPanel* GameCenterPanel::create(const GameCenterView& view, const std::string& journal) {
    GameCenterPanel* panel = new (std::nothrow) GameCenterPanel();
    if (panel && panel->initWithView(view, journal)) {
        panel->autorelease();
        return panel;
    }
    delete panel;
    return nullptr;
}

GameCenterPanel::~GameCenterPanel() = default;

GameCenterPanel* GameCenterPanel::Present(Node* parent, const GameCenterView& view) {
    if (!parent) {
        logMessage("GAMECENTER: no scene to show the view on");
        return nullptr;
    }
    if (auto* shown = dynamic_cast<GameCenterPanel*>(parent->getChildByName(kName))) shown->Dismiss();
    GameCenterPanel* panel = create(view, zuGameCenter::GetInstance()->ReadJournal());
    if (!panel) return nullptr;
    parent->addChildWithName(panel, kZOrder, kName);
    return panel;
}

std::string GameCenterPanel::Title(const GameCenterView& view) {
    switch (view.kind) {
        case GameCenterView::Leaderboard:
            return Text("leaderboard_today");
        case GameCenterView::Achievements:
            return Text("gc_achievements");
        case GameCenterView::Challenge:
            return Text("gc_challenge");
    }
    return std::string();
}

std::vector<std::string> GameCenterPanel::Lines(const GameCenterView& view, const std::string& journal) {
    switch (view.kind) {
        case GameCenterView::Leaderboard:
            return LeaderboardLines(view, journal);
        case GameCenterView::Achievements:
            return AchievementLines(journal);
        case GameCenterView::Challenge:
            return ChallengeLines(view);
    }
    return {};
}

bool GameCenterPanel::initWithView(const GameCenterView& view, const std::string& journal) {
    if (!Node::init()) return false;
    m_view = view;
    zuDisplay* display = zuDisplay::GetInstance();
    const float cx = display->GetCenterX(), cy = display->GetCenterY();
    setPosition(Vec2(cx, cy));
    LayerColor* cover = LayerColor::createWithColor(display->GetBackgroundColor());
    cover->setPosition(Vec2(-cx, -cy));
    addChild(cover);

    Label* title = NewLine(Title(view), 60);
    title->setPosition(Vec2(0, cy - 100));
    addChild(title);
    // Lines stacked from the top, each as tall as its wrapped text.
    const std::vector<std::string> lines = Lines(view, journal);
    const size_t firstPlayer = lines.size() - view.players.size();
    float top = cy - 260 + kLineHeight / 2;
    for (size_t i = 0; i < lines.size(); ++i) {
        Label* line = NewLine(lines[i], 40);
        line->setDimensions(600, 0);
        line->setHorizontalAlignment(TextHAlignment::CENTER);
        const float height = std::max(kLineHeight, line->getContentSize().height + kLineGap);
        line->setPosition(Vec2(0, top - height / 2));
        // Names the players chose are shown as they are.
        if (view.kind == GameCenterView::Challenge && i >= firstPlayer) line->setName(zuDisplay::kAsIsName);
        addChild(line);
        top -= height;
    }

    m_close = zuButton::create("btn_close.png", [this] { Close(); });
    m_close->setPosition(Vec2(cx - 70, cy - 100));
    addChild(m_close);

    zuDisplay::OnBackKey(this, [this] { Close(); });
    // The view covers the screen: nothing under it takes taps.
    zuDisplay::SwallowTouches(this);
    return true;
}

void GameCenterPanel::Close() {
    if (m_closed) return;
    m_closed = true;
    retain();
    zuGameCenter::GetInstance()->gameCenterViewControllerDidFinish();
    removeFromParentAndCleanup(true);
    release();
}

void GameCenterPanel::Dismiss() {
    m_closed = true;
    removeFromParentAndCleanup(true);
}
