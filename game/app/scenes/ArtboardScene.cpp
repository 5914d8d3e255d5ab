/*
 * Shows every frame of the given sprite sheets at its own size, packed onto pages that a tap steps
 * through. The sheets are loaded into the shared frame cache, their frame names are read from the
 * same files, and the sizes found in the cache go to a layout pass that assigns each frame a page
 * and a position. One node per page then holds the sprites, and only one of these nodes is visible
 * at a time. The log records each sheet, placement and page turn.
 */
#include "game/app/scenes/ArtboardScene.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/Log.h"
#include "core/files/FileUtils.h"
#include "core/math/Color.h"
#include "director/Director.h"
#include "game/app/HostScene.h"
#include "game/data/GameLanguage.h"
#include "scene/Sprite.h"
#include "scene/SpriteFrame.h"
#include "scene/SpriteFrameCache.h"
#include "scene/events/EventDispatcher.h"
#include "scene/events/EventListenerTouch.h"

namespace kolva {

using namespace ge2d;

namespace {

const Color3B kBackground(255, 255, 245);
constexpr float kGap = 6;

// The name and size are filled in from the cache; layOut() sets the page and position.
struct Placed {
    std::string name;
    Size size;
    int page = 0;
    float x = 0, y = 0;  // lower left, design points
};

// The frame names a sheet lists, or none when it cannot be read (logged by the loaders).
std::vector<std::string> frameNamesOf(const std::string& sheet) {
    std::vector<std::string> names;
    ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(sheet);
    auto frames = dictionary.find("frames");
    if (frames == dictionary.end() || frames->second.getType() != Value::Type::MAP) return names;
    for (const auto& entry : frames->second.asValueMap()) names.push_back(entry.first);
    return names;
}

// Rows from the top of each page, tallest frames first; a frame that does not fit the row
// opens the next, a row that does not fit the page opens the next page. A frame as wide as
// the page has a row of its own, from its left edge.
std::vector<Placed> layOut(std::vector<Placed> frames, const Size& page, int* pageCount) {
    // Breaking ties by name keeps the layout the same whatever order the sheets list their frames
    // in.
    std::sort(frames.begin(), frames.end(), [](const Placed& a, const Placed& b) {
        return a.size.height != b.size.height ? a.size.height > b.size.height : a.name < b.name;
    });
    int pageIndex = 0;
    float x = kGap, top = page.height - kGap, rowHeight = 0;
    for (Placed& f : frames) {
        const bool wide = f.size.width > page.width - 2 * kGap;
        // x > kGap means the row already holds something, so an empty row is never skipped. On a
        // page 720 wide, frames of 300, 300 and 200 get x = 6 and 312, and the third, which would
        // end at 818, past 714, starts the next row.
        if ((wide || x + f.size.width > page.width - kGap) && x > kGap) {
            x = kGap;
            top -= rowHeight + kGap;
            rowHeight = 0;
        }
        // The second test holds only below the first row. A frame taller than the page therefore
        // stays at the top of a fresh page, with its lower edge below zero, instead of leaving an
        // empty page behind.
        if (top - f.size.height < 0 && top < page.height - kGap) {
            ++pageIndex;
            x = kGap;
            top = page.height - kGap;
            rowHeight = 0;
        }
        f.page = pageIndex;
        f.x = wide ? 0 : x;
        f.y = top - f.size.height;
        // After a wide frame x is the full page width, so the next frame cannot fit beside it and
        // has to open a new row.
        x = wide ? page.width : x + f.size.width + kGap;
        rowHeight = std::max(rowHeight, f.size.height);
    }
    *pageCount = frames.empty() ? 0 : pageIndex + 1;
    return frames;
}

class Artboard : public Node {
public:
    static Artboard* create(const std::vector<std::string>& sheets) {
        auto* board = new (std::nothrow) Artboard();
        if (!board || !board->init()) {
            delete board;
            return nullptr;
        }
        board->autorelease();
        // Building cannot fail: sheets that give no frames leave a board without pages.
        board->build(sheets);
        return board;
    }

private:
    void build(const std::vector<std::string>& sheets) {
        std::vector<Placed> frames;
        SpriteFrameCache* cache = SpriteFrameCache::getInstance();
        for (const std::string& sheet : sheets) {
            cache->addSpriteFramesWithFile(sheet);
            const std::vector<std::string> names = frameNamesOf(sheet);
            logMessage("ARTBOARD: sheet \"%s\" %zu frames", sheet.c_str(), names.size());
            for (const std::string& name : names) {
                // A name the cache does not know is left out, so fewer frames may be placed than
                // the sheet's logged count.
                if (SpriteFrame* frame = cache->getSpriteFrameByName(name))
                    frames.push_back({name, frame->getRect().size});
            }
        }
        int pageCount = 0;
        frames = layOut(frames, Director::getInstance()->getVisibleSize(), &pageCount);
        logMessage("ARTBOARD: %d pages", pageCount);
        for (int p = 0; p < pageCount; ++p) {
            Node* page = Node::create();
            page->setVisible(p == 0);
            addChild(page);
            _pages.push_back(page);
        }
        for (const Placed& f : frames) {
            Sprite* sprite = Sprite::createWithSpriteFrameName(f.name);
            if (!sprite) continue;
            // layOut() gives lower left corners, so the anchor has to be there too.
            sprite->setAnchorPoint(Vec2(0, 0));
            sprite->setPosition(Vec2(f.x, f.y));
            // The page number indexes _pages directly, which holds because the nodes above were
            // made for every page layOut() counted.
            _pages[f.page]->addChild(sprite);
            logMessage("ARTBOARD: frame \"%s\" page %d at %.0f %.0f size %.0f %.0f", f.name.c_str(), f.page,
                       f.x, f.y, f.size.width, f.size.height);
        }
        auto* touches = EventListenerTouchOneByOne::create();
        touches->onTouchBegan = [](Touch*, Event*) { return true; };
        touches->onTouchEnded = [this](Touch*, Event*) { turnPage(); };
        getEventDispatcher()->addListenerWithSceneGraphPriority(touches, this);
    }

    void turnPage() {
        // Stops at the last page without wrapping round: with 3 pages, two taps reach page 2 and
        // later ones do nothing. With no pages it returns before any is indexed.
        if (_shown + 1 >= static_cast<int>(_pages.size())) return;
        _pages[_shown]->setVisible(false);
        _pages[++_shown]->setVisible(true);
        logMessage("ARTBOARD: page %d", _shown);
    }

    std::vector<Node*> _pages;  // children, kept by the node tree
    int _shown = 0;
};

}  // namespace

const char* languageSheetFor(int languageCode) {
    return ByLanguage(languageCode, "english.plist", "chinese.plist", "cnt.plist");
}

Scene* makeArtboardScene() {
    const int language = ApplicationLanguageCode();
    Scene* scene = HostScene::create(kBackground, false);
    // Without a scene no board is made and null is returned; without a board the plain background
    // scene is still returned.
    Artboard* board = scene ? Artboard::create({"common.plist", languageSheetFor(language)}) : nullptr;
    if (board) scene->addChild(board);
    return scene;
}

}  // namespace kolva
