#include "game/screens/GameCenterPanel.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "core/base/Log.h"
#include "core/util/Utf8.h"
#include "game/data/GameData.h"
#include "game/display/zuButton.h"
#include "game/display/zuDisplay.h"
#include "game/screens/FittedLabel.h"
#include "scene/Layer.h"
#include "text/Label.h"
#include "ui/ScrollView.h"

using namespace ge2d;

namespace {

constexpr float kLineHeight = 64;
constexpr float kLineGap = 16;
constexpr float kLineWidth = 600;
constexpr int kLineSize = 40;
// A name too wide for its row is set smaller, down to this size, and only then cut.
constexpr int kLeastNameSize = 28;
// The lines fill the view from under its title down to this far above its bottom edge.
constexpr float kLinesTopBelowCentre = 228, kLinesBottomMargin = 40;
const Color4B kTextColor(100, 100, 100, 255);
const char* const kEllipsis = "\u2026";

std::string Text(const char* key) {
    return GameData::GetInstance()->GetText(key);
}

Label* NewLine(const std::string& text, int size) {
    Label* label = zuDisplay::GetInstance()->NewLabel(text, size);
    label->setTextColor(kTextColor);
    return label;
}

// A player's name on one row of `width`: whole at the lines' size when it fits, else whole
// at the size that fits down to kLeastNameSize, else cut at that size with an ellipsis.
Label* NewNameRow(const std::string& name, float width) {
    Label* label = NewLabelWithin(name, kLineSize, kLeastNameSize, width);
    label->setTextColor(kTextColor);
    if (label->getContentSize().width <= width) return label;
    // The longest beginning that fits with the ellipsis, by halves of its bytes, each cut
    // between two characters.
    auto cut = [&](size_t bytes) {
        std::string text = name.substr(0, utf8CutLength(name, bytes));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text + kEllipsis;
    };
    size_t fits = 0, fails = name.size();
    while (fails - fits > 1) {
        const size_t mid = (fits + fails) / 2;
        label->setString(cut(mid));
        (label->getContentSize().width <= width ? fits : fails) = mid;
    }
    label->setString(cut(fits));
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
    AddLines(Lines(view, journal), view.kind == GameCenterView::Challenge ? view.players.size() : 0);

    m_close = zuButton::create("btn_close.png", [this] { Close(); });
    m_close->setPosition(Vec2(cx - 70, cy - 100));
    addChild(m_close);

    zuDisplay::OnBackKey(this, [this] { Close(); });
    // The view covers the screen: nothing under it takes taps.
    zuDisplay::SwallowTouches(this);
    return true;
}

void GameCenterPanel::AddLines(const std::vector<std::string>& lines, size_t names) {
    const float cx = zuDisplay::GetInstance()->GetCenterX(), cy = zuDisplay::GetInstance()->GetCenterY();
    // Each line as tall as its wrapped text; the last `names` are players' names, shown as they
    // are, each on one row.
    std::vector<Label*> labels;
    std::vector<float> heights;
    float height = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        Label* line = nullptr;
        if (i + names >= lines.size()) {
            line = NewNameRow(lines[i], kLineWidth);
            line->setName(zuDisplay::kAsIsName);
        } else {
            line = NewLine(lines[i], kLineSize);
            line->setDimensions(kLineWidth, 0);
            line->setHorizontalAlignment(TextHAlignment::CENTER);
        }
        labels.push_back(line);
        heights.push_back(std::max(kLineHeight, line->getContentSize().height + kLineGap));
        height += heights.back();
    }
    // The lines stack from the top of the view's room; those beyond it are scrolled to.
    const float roomTop = cy - kLinesTopBelowCentre, roomBottom = kLinesBottomMargin - cy;
    m_lines = ui::ScrollView::create();
    m_lines->setDirection(ui::ScrollView::Direction::VERTICAL);
    m_lines->setBounceEnabled(true);
    m_lines->setAnchorPoint(Vec2(0, 0));
    m_lines->setPosition(Vec2(-cx, roomBottom));
    m_lines->setContentSize(Size(2 * cx, roomTop - roomBottom));
    m_lines->setInnerContainerSize(Size(2 * cx, height));
    addChild(m_lines);
    float top = m_lines->getInnerContainerSize().height;
    for (size_t i = 0; i < labels.size(); ++i) {
        labels[i]->setPosition(Vec2(cx, top - heights[i] / 2));
        m_lines->addChild(labels[i]);
        top -= heights[i];
    }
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
