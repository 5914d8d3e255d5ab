#include "game/screens/SharePanel.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/base/Log.h"
#include "core/util/Utf8.h"
#include "game/data/GameData.h"
#include "game/display/zuDisplay.h"
#include "renderer/Texture2D.h"
#include "renderer/image/Image.h"
#include "scene/Layer.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerTouch.h"
#include "scene/Sprite.h"
#include "text/Label.h"
#include "ui/Scale9Sprite.h"

using namespace ge2d;

namespace {

// The panel and what it holds, in points from the screen's centre.
const Size kPanel(560, 900);
const Size kPictureRoom(440, 540);
constexpr float kTitleY = 395, kPictureY = 85, kSavedY = -215, kPlaceTop = -240, kCloseY = -405;
constexpr int kPlaceSize = 22;
constexpr float kPlaceGap = 8;  // between the place's last line and the close words
const Color4B kDimmer(245, 245, 235, 140);
const Color4B kPlaceColour(230, 225, 245, 255);

Label* AddText(Node* parent, const std::string& text, int size, float y) {
    Label* label = zuDisplay::GetInstance()->NewLabel(text, size);
    label->setPosition(Vec2(0, y));
    parent->addChild(label);
    return label;
}

// A sprite of the picture file as it is now (the file is written again by later shares,
// so the texture cache, which keeps a file's first picture, is not asked).
Sprite* LoadPicture(const std::string& path) {
    Image* image = new (std::nothrow) Image();
    Texture2D* texture = nullptr;
    if (image && image->initWithImageFile(path)) {
        texture = new (std::nothrow) Texture2D();
        if (texture && !texture->initWithImage(image)) GE_SAFE_RELEASE_NULL(texture);
    }
    GE_SAFE_RELEASE(image);
    if (!texture) return nullptr;
    Sprite* sprite = Sprite::createWithTexture(texture);
    texture->release();
    return sprite;
}

// The length of the longest beginning of `part`, cut between two characters, that still
// leaves `line` within `width` when added to it; at least one character's.
size_t LongestFitting(const std::string& line, const std::string& part, const SharePanel::Measure& measure,
                      float width) {
    if (measure(line + part) <= width) return part.size();
    std::vector<size_t> cuts;  // the ends of the part's characters
    for (size_t bytes = 1; bytes <= part.size(); ++bytes)
        if (utf8CutLength(part, bytes) == bytes) cuts.push_back(bytes);
    // Characters 1..fits fit, fails do not: halved until they meet.
    size_t fits = 0, fails = cuts.size();
    while (fails - fits > 1) {
        const size_t mid = (fits + fails) / 2;
        (measure(line + part.substr(0, cuts[mid - 1])) <= width ? fits : fails) = mid;
    }
    return cuts[fits > 0 ? fits - 1 : 0];
}

}  // namespace

std::string SharePanel::PathLines(const std::string& path, const Measure& measure, float width, size_t most) {
    std::vector<std::string> kept;
    std::string line;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        end = end == std::string::npos ? path.size() : end + 1;
        std::string part = path.substr(start, end - start);
        start = end;
        // A part wider than a line is cut where the line ends, between two characters.
        while (!part.empty()) {
            if (!line.empty() && measure(line + part) > width) {
                kept.push_back(line);
                line.clear();
            }
            const size_t take = LongestFitting(line, part, measure, width);
            line += part.substr(0, take);
            part.erase(0, take);
        }
    }
    if (!line.empty()) kept.push_back(line);
    // Too many lines: the start and the end (the folder it is in, the file's name) stay,
    // the middle gives way to an ellipsis line.
    if (most > 0 && kept.size() > most) {
        const size_t tail = most >= 3 ? most - 2 : most;
        std::vector<std::string> shown;
        if (most >= 3) shown = {kept.front(), "\u2026"};
        shown.insert(shown.end(), kept.end() - static_cast<std::ptrdiff_t>(tail), kept.end());
        kept.swap(shown);
    }
    std::string lines;
    for (size_t i = 0; i < kept.size(); ++i) lines += (i ? "\n" : "") + kept[i];
    return lines;
}

SharePanel* SharePanel::Present(Node* parent, const std::string& path) {
    if (!parent) {
        logMessage("SHARE: no scene to show the share sheet on");
        return nullptr;
    }
    if (auto* shown = dynamic_cast<SharePanel*>(parent->getChildByName(kName))) shown->Close();
    auto* panel = new (std::nothrow) SharePanel();
    if (!panel || !panel->initWithFile(path)) {
        delete panel;
        return nullptr;
    }
    panel->autorelease();
    parent->addChildWithName(panel, kZOrder, kName);
    return panel;
}

bool SharePanel::initWithFile(const std::string& path) {
    if (!Node::init()) return false;
    m_picture = LoadPicture(path);
    if (!m_picture) {
        logMessage("SHARE: the picture \"%s\" does not load", path.c_str());
        return false;
    }
    zuDisplay* display = zuDisplay::GetInstance();
    GameData* data = GameData::GetInstance();
    const float cx = display->GetCenterX(), cy = display->GetCenterY();
    setPosition(Vec2(cx, cy));
    LayerColor* dimmer = LayerColor::createWithColor(kDimmer);
    dimmer->setPosition(Vec2(-cx, -cy));
    addChild(dimmer);
    if (ui::Scale9Sprite* back = ui::Scale9Sprite::createWithSpriteFrameName("panel_sprite9_0.png")) {
        back->setPreferredSize(kPanel);
        addChild(back);
    }
    AddText(this, data->GetText("share_title"), 50, kTitleY);

    const Size size = m_picture->getContentSize();
    const float scale = std::min(kPictureRoom.width / std::max(size.width, 1.0f),
                                 kPictureRoom.height / std::max(size.height, 1.0f));
    m_picture->setScale(scale);
    m_picture->setPosition(Vec2(0, kPictureY));
    addChild(m_picture);

    AddText(this, data->GetText("share_saved"), 28, kSavedY);
    Label* close = AddText(this, data->GetText("share_close"), 28, kCloseY);
    // Broken by the width the place's letters take in the language's face.
    Label* ruler = display->NewLabel("", kPlaceSize);
    const Measure measure = [ruler](const std::string& line) {
        ruler->setString(line);
        return ruler->getContentSize().width;
    };
    // A folder's name is bytes, not always UTF-8, and a label shows nothing of a text that is not
    // UTF-8 whole: the place shows what is, with U+FFFD for the rest, as the friends list does.
    const std::string place = utf8WithReplacements(path);
    const std::string lines = PathLines(place, measure, kPlaceWidth);
    m_place = AddText(this, lines, kPlaceSize, kPlaceTop);
    m_place->setAnchorPoint(Vec2(0.5f, 1));
    m_place->setAlignment(TextHAlignment::CENTER, TextVAlignment::TOP);
    m_place->setTextColor(kPlaceColour);
    m_place->setName(zuDisplay::kAsIsName);
    // A deep home folder breaks into more lines than the room above the close words holds.
    const float room = kPlaceTop - (kCloseY + close->getContentSize().height / 2) - kPlaceGap;
    size_t most = static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')) + 1;
    while (most > 1 && m_place->getContentSize().height > room) {
        m_place->setString(PathLines(place, measure, kPlaceWidth, --most));
    }

    zuDisplay::OnBackKey(this, [this] { Close(); });
    // No tap reaches the screen under the sheet; any tap closes it, as tapping beside the
    // phone's sheet does.
    auto* taps = EventListenerTouchOneByOne::create();
    taps->setSwallowTouches(true);
    taps->onTouchBegan = [](Touch*, Event*) { return true; };
    taps->onTouchEnded = [this](Touch*, Event*) { Close(); };
    getEventDispatcher()->addListenerWithSceneGraphPriority(taps, this);
    return true;
}

void SharePanel::Close() {
    if (m_closed) return;
    m_closed = true;
    retain();
    removeFromParentAndCleanup(true);
    release();
}
