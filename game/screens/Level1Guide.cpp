// Level1Guide: the building blocks (text, hint, finger, arrow, the 0.6 s read delay, the run
// hold), the start of each script, then the hooks the stage calls, each walking the script
// of the guide's type.

#include "game/screens/Level1Guide.h"

#include "core/base/Log.h"
#include "game/data/GameData.h"
#include "game/data/GameLanguage.h"
#include "game/stage/GameStage.h"
#include "game/display/zuDisplay.h"
#include "game/screens/zuGame.h"
#include "scene/Sprite.h"
#include "scene/actions/ActionManager.h"
#include "scene/actions/ActionInstant.h"
#include "scene/actions/ActionInterval.h"
#include "scene/actions/PropertyActions.h"
#include "text/Label.h"

using namespace ge2d;

namespace {

enum GuideType { kFirstLesson, kRemoval, kRedFirst, kBlueFirst, kCallWave, kLimited };

const Color4B kTextColour = zuDisplay::kGuideText;
constexpr float kReadSeconds = 0.6f;  // a text stays up this long before a tap may move on
constexpr int kFingerZ = 2000;
constexpr int kPanelFingerZ = 1000;
// The texts lie above everything on the board (towers, marks, the tower panel), under the
// finger that points at what they speak of.
constexpr int kTextZ = 1500;
// A text is never read over the board: one asked for on the board or just over its top row
// (where its lines would reach down onto the board) goes to the band between the grid and
// the top bar (the stage hangs 255 points below the top, the bar is 136 tall); a hint to
// the band between the grid and the tower menu (its top 154.5 below the grid). Heights
// below the grid stay.
constexpr float kGridTop = GameStage::kRows * GameStage::kCellSize;
constexpr float kTextBandY = kGridTop + (255.0f - 136.0f) / 2;
constexpr float kHintBandY = -154.5f / 2;

// Map 8's arrow: between the red kind's stock tag and the blue kind, pointing left.
const Vec2 kStockArrowAt(475, -188);

float OffTheBoard(float y, float band) {
    return y >= 0 ? band : y;
}

bool IsChinese() {
    return !IsEnglish(zuDisplay::GetInstance()->GetLanguageCode());
}

}  // namespace

// --- making -------------------------------------------------------------------------------------

int Level1Guide::TypeOfMap(int mapId) {
    switch (mapId) {
        case 1:
            return kFirstLesson;
        case 2:
            return kRemoval;
        case 3:
            return kRedFirst;
        case 5:
            return kBlueFirst;
        case 6:
            return kCallWave;
        case 8:
            return kLimited;
        default:
            return -1;
    }
}

StageGuide* Level1Guide::Make(Node* towerMenu, GameStage* stage, int mapId) {
    if (!stage || TypeOfMap(mapId) < 0) return nullptr;
    return new Level1Guide(towerMenu, stage, mapId);
}

Level1Guide::Level1Guide(Node* /*towerMenu*/, GameStage* stage, int mapId)
    : m_stage(stage), m_mapId(mapId), m_type(TypeOfMap(mapId)) {}

Level1Guide::~Level1Guide() {
    // The stage may outlive its guide by a frame (it deletes it when it leaves the scene):
    // a pending read delay must not call into freed memory.
    if (m_delay) {
        if (ActionManager* manager = m_stage->getActionManager()) manager->removeAction(m_delay);
        m_delay->release();
    }
}

Sprite* Level1Guide::NewFinger(float delay) {
    Sprite* finger = Sprite::createWithSpriteFrameName("howplay_finger.png");
    if (!finger) finger = Sprite::create();
    finger->setName(kFingerName);
    finger->runAction(RepeatForever::create(
        Sequence::create(ScaleTo::create(0.2f, 0.9f), DelayTime::create(delay), ScaleTo::create(0.3f, 1.1f),
                         DelayTime::create(1.0f), nullptr)));
    finger->runAction(RepeatForever::create(Sequence::create(
        FadeIn::create(0), MoveBy::create(0.2f, Vec2(0, 50)), DelayTime::create(delay),
        MoveBy::create(0.3f, Vec2(0, -50)), FadeOut::create(0.2f), DelayTime::create(0.8f), nullptr)));
    return finger;
}

// --- building blocks ----------------------------------------------------------------------------

void Level1Guide::ShowText(const std::string& key, int size, float spacing) {
    if (!m_textLabel) {
        m_textSize = size;
        m_textLabel = zuDisplay::GetInstance()->NewLabel("", size);
        m_textLabel->setPosition(Vec2(346, OffTheBoard(650, kTextBandY)));
        m_textLabel->setTextColor(kTextColour);
        m_textLabel->setDimensions(640, 0);
        if (IsChinese()) m_textLabel->setLineSpacing(spacing);
        m_stage->addChildWithZOrder(m_textLabel, kTextZ);
    }
    m_textKey = key;
    m_textLabel->setString(GameData::GetInstance()->GetText(key));
    // Several lines read better from the left; one line sits in the middle.
    const bool lines = m_textLabel->getContentSize().height > static_cast<float>(m_textSize + 10);
    m_textLabel->setAlignment(lines ? TextHAlignment::LEFT : TextHAlignment::CENTER,
                              m_textLabel->getVerticalAlignment());
    m_textLabel->stopAllActions();
    m_textLabel->setOpacity(255);
    m_textLabel->runAction(Sequence::create(FadeOut::create(0.15f), FadeIn::create(0.15f),
                                            FadeOut::create(0.15f), FadeIn::create(0), nullptr));
}

void Level1Guide::ShowHint(const std::string& key, int size) {
    if (!m_hintLabel) {
        m_hintLabel = zuDisplay::GetInstance()->NewLabel("", size);
        m_hintLabel->setPosition(Vec2(346, OffTheBoard(500, kHintBandY)));
        m_hintLabel->setTextColor(kTextColour);
        m_stage->addChildWithZOrder(m_hintLabel, kTextZ);
        m_hintLabel->runAction(
            RepeatForever::create(Sequence::create(FadeOut::create(0.5f), FadeIn::create(0.5f), nullptr)));
    }
    m_hintKey = key;
    m_hintLabel->setVisible(true);
    m_hintLabel->setString(GameData::GetInstance()->GetText(key));
}

void Level1Guide::PlaceText(float y) {
    m_textLabel->setPositionY(OffTheBoard(y, kTextBandY));
}

void Level1Guide::PlaceHint(float y) {
    m_hintLabel->setPositionY(OffTheBoard(y, kHintBandY));
}

void Level1Guide::MoveFingerToCell(int cell) {
    if (!m_finger) return;
    m_finger->setPosition(
        Vec2(CellCentre(cell % GameStage::kColumns) + 25, CellCentre(cell / GameStage::kColumns) - 80));
}

void Level1Guide::ShowArrow(const Vec2& at, float rotation) {
    if (!m_arrow) {
        m_arrow = NewFrameSprite("arrow.png");
        m_arrow->setName(kArrowName);
        m_stage->addChild(m_arrow);
    }
    m_arrow->setVisible(true);
    m_arrow->setPosition(at);
    m_arrow->setRotation(rotation);
}

void Level1Guide::FadeText() {
    if (m_textLabel) m_textLabel->runAction(FadeOut::create(2.0f));
}

void Level1Guide::HideHint() {
    if (m_hintLabel) m_hintLabel->setVisible(false);
}

void Level1Guide::HideFinger() {
    if (m_finger) m_finger->setVisible(false);
}

void Level1Guide::HideArrow() {
    if (m_arrow) m_arrow->setVisible(false);
}

void Level1Guide::Delay() {
    m_ready = false;
    if (m_delay) {
        m_stage->getActionManager()->removeAction(m_delay);
        m_delay->release();
    }
    m_delay = Sequence::create(DelayTime::create(kReadSeconds), CallFunc::create([this] { m_ready = true; }),
                               nullptr);
    m_delay->retain();
    m_stage->runAction(m_delay);
}

// The guide holds the run on its own count, so the pause menu or the help closing cannot
// let go of it; the stage's play screen is the in-play screen in a real run.
void Level1Guide::PauseRun() {
    auto* game = dynamic_cast<zuGame*>(m_stage->GetPlayScreen());
    if (m_holding || !game) return;
    game->HoldPause(zuGame::kPauseGuide);
    m_holding = true;
    logMessage("GUIDE: map %d holds the run", m_mapId);
}

void Level1Guide::ResumeRun() {
    auto* game = dynamic_cast<zuGame*>(m_stage->GetPlayScreen());
    if (!m_holding || !game) return;
    game->ReleasePause(zuGame::kPauseGuide);
    m_holding = false;
    logMessage("GUIDE: map %d lets the run go", m_mapId);
}

void Level1Guide::GoTo(int step) {
    m_step = step;
    logMessage("GUIDE: map %d step %d%s", m_mapId, step, m_done ? " (done)" : "");
}

// --- start --------------------------------------------------------------------------------------

void Level1Guide::Start() {
    if (m_begun) return;
    m_begun = true;
    logMessage("GUIDE: map %d starts", m_mapId);
    switch (m_type) {
        case kFirstLesson:
            m_finger = NewFinger(0);
            m_finger->setPosition(Vec2(136, -298));
            ShowText("guide_51");
            break;
        case kRemoval:
            m_finger = NewFinger(3);
            MoveFingerToCell(46);
            ShowText("guide_71");
            break;
        case kRedFirst:
            m_finger = NewFinger(0);
            m_finger->setPosition(Vec2(376, -298));
            ShowText("guide_81");
            PlaceText(50);
            ShowHint("guide_82", 30);
            PlaceHint(-100);
            break;
        case kBlueFirst:
            m_finger = NewFinger(0);
            m_finger->setPosition(Vec2(616, -298));
            ShowText("guide_91", IsChinese() ? 30 : 25, 15);
            PlaceText(-55);
            ShowHint("guide_92", 20);
            PlaceHint(-125);
            break;
        case kCallWave:
            ShowText("guide_101");
            PlaceText(-55);
            break;
        case kLimited:
            // The text takes the band between the board and the tower menu: the arrow lies
            // on the menu beside the red kind's stock tag and points at it from the right.
            ShowText("guide_111");
            PlaceText(-55);
            ShowArrow(kStockArrowAt, 90);
            break;
        default:
            break;
    }
    if (m_finger) m_stage->addChildWithZOrder(m_finger, kFingerZ);
}

// --- general answers ----------------------------------------------------------------------------

bool Level1Guide::AllowsStageStart() {
    // Map 1 holds the waves back until its lesson is over.
    return !(m_type == kFirstLesson && !m_done);
}

bool Level1Guide::IsTowerTypeAllowed(int kind) {
    if (m_step != 0) return true;
    if (m_type == kRedFirst) return kind == 3;
    if (m_type == kBlueFirst) return kind == 1;
    return true;
}

bool Level1Guide::CanSelectMergeCell(int cell) {
    if (m_done || m_type != kFirstLesson) return true;
    const bool ok = (m_step == 3 && cell == 38) || (m_step == 4 && (cell == 38 || cell == 39 || cell == 40));
    if (ok) ShowText(m_step == 3 ? "guide_53" : "guide_55");
    return ok;
}

bool Level1Guide::CanMergeCell(int cell) {
    if (m_done || m_type != kFirstLesson) return true;
    if (m_step == 3 && cell == 38) {
        ShowText("guide_54");
        GoTo(4);
        HideFinger();
        return true;
    }
    if (m_step == 4 && (cell == 38 || cell == 39 || cell == 40)) {
        GoTo(5);
        ShowText("guide_56");
        ShowHint("touch_start");
        Delay();
        return true;
    }
    return false;
}

// --- the player's moves -------------------------------------------------------------------------

void Level1Guide::OnSelectTowerType(int kind) {
    if (m_done) return;
    if (m_type == kFirstLesson && m_step == 0 && kind == 2) {
        GoTo(1);
        MoveFingerToCell(38);
    } else if ((m_type == kRedFirst && m_step == 0 && kind == 3) ||
               (m_type == kBlueFirst && m_step == 0 && kind == 1)) {
        GoTo(1);
        FadeText();
        HideHint();
        HideFinger();
    } else if (m_type == kLimited && m_step == 0) {
        GoTo(1);
        ShowText("guide_112");
        PlaceText(730);
        ShowArrow(Vec2(240, 640), 45);
    }
}

void Level1Guide::OnTowerBuilt(int, int) {
    if (m_done) return;
    if (m_type == kFirstLesson && m_step == 1) {
        MoveFingerToCell(29);
        GoTo(2);
    } else if (m_type == kFirstLesson && m_step == 2) {
        MoveFingerToCell(38);
        GoTo(3);
        ShowText("guide_52");
    } else if (m_type == kCallWave && m_step == 1) {
        GoTo(2);
        if (!m_finger) {
            m_finger = NewFinger(0);
            m_stage->addChildWithZOrder(m_finger, kFingerZ);
        }
        m_finger->setVisible(true);
        MoveFingerToCell(65);
        ShowText("guide_102");
        PlaceText(700);
        PauseRun();
    } else if (m_type == kLimited && m_step == 1) {
        m_done = true;
        GoTo(2);
        FadeText();
        HideArrow();
    }
}

bool Level1Guide::CanTouchCell(Touch*, int cell) {
    switch (m_type) {
        case kFirstLesson:
            return FirstLessonTouch(cell);
        case kRemoval:
            return RemovalLessonTouch(cell);
        case kRedFirst:
        case kBlueFirst:
            if (m_step != 2 || !m_ready) return true;
            m_done = true;
            GoTo(3);
            ResumeRun();
            FadeText();
            HideHint();
            HideArrow();
            return false;
        case kCallWave:
            if (m_step == 0) {
                GoTo(1);
                FadeText();
                return true;
            }
            if (m_step != 2) return true;
            if (cell != 65) return false;
            m_done = true;
            GoTo(3);
            ResumeRun();
            FadeText();
            HideFinger();
            return true;
        default:
            return true;
    }
}

bool Level1Guide::FirstLessonTouch(int cell) {
    switch (m_step) {
        case 0:
            return false;  // only the tower menu works
        case 1:
        case 3:
            return cell == 38;
        case 2:
            return cell == 29;
        case 4:
            return cell == 38 || cell == 39 || cell == 40;
        case 5:
            // Taps before the text could be read still reach the board.
            if (!m_ready) return true;
            m_stage->SetStarted(true);
            m_done = true;
            GoTo(6);
            FadeText();
            HideHint();
            return false;
        case 7:
            if (!m_ready) return true;
            GoTo(8);
            ShowText("guide_58");
            ShowHint("touch_continue");
            ShowArrow(Vec2(630, 510), -30);
            Delay();
            return false;
        case 8:
            if (!m_ready) return true;
            GoTo(9);
            ResumeRun();
            FadeText();
            HideHint();
            HideArrow();
            return false;
        default:
            return true;
    }
}

bool Level1Guide::RemovalLessonTouch(int cell) {
    switch (m_step) {
        case 0:
            return cell == 46;
        case 1:
            return false;
        case 2:
            return cell == 38 || cell == 48;
        case 3:
            return (cell == 38 || cell == 48) && cell != m_removedCell;
        case 4:
            m_done = true;
            GoTo(5);
            FadeText();
            HideHint();
            return false;
        default:
            return true;
    }
}

void Level1Guide::OnTouchedTower() {
    if (m_type != kRemoval || m_step != 0) return;
    GoTo(1);
    // The finger moves from the tower to the panel's remove button.
    if (m_finger) m_finger->removeFromParent();
    m_finger = NewFinger(0);
    m_finger->setPosition(Vec2(176, 395));
    m_stage->addChildWithZOrder(m_finger, kPanelFingerZ);
}

void Level1Guide::OnTowerRemoved(int cell) {
    if (m_type != kRemoval) return;
    if (m_step == 1) {
        GoTo(2);
        ShowText("guide_72");
        HideFinger();
    } else if (m_step == 2) {
        m_removedCell = cell;
        GoTo(3);
    } else if (m_step == 3) {
        GoTo(4);
        ShowText("guide_73");
        PlaceText(720);
        ShowHint("touch_start");
        PlaceHint(580);
    }
}

// --- the waves ----------------------------------------------------------------------------------

void Level1Guide::OnWaveStart() {
    ++m_spawnCount;
    if (m_spawnCount == 2) OnSecondMonster();
}

void Level1Guide::OnSecondMonster() {
    if (m_type == kFirstLesson) {
        PauseRun();
        GoTo(7);
        ShowText("guide_57");
        ShowHint("touch_next");
        ShowArrow(Vec2(65, 510), 30);
        Delay();
    } else if (m_type == kRedFirst || m_type == kBlueFirst) {
        const bool red = m_type == kRedFirst;
        PauseRun();
        GoTo(2);
        ShowText(red ? "guide_83" : "guide_93");
        PlaceText(red ? 700 : 775);
        ShowHint("touch_continue");
        PlaceHint(red ? 590 : 715);
        ShowArrow(red ? Vec2(135, 570) : Vec2(410, 645), red ? 30 : 50);
        Delay();
    }
}
