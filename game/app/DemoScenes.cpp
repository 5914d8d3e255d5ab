/*
 * Ties each scene's command-line name to its help line and to the function that makes it, all in
 * one table. Lookup and the list of names both walk that table, so a new row is found and named
 * with no other change here. Rows hold function pointers, so no scene is built until a caller
 * calls the row's make.
 */
#include "game/app/DemoScenes.h"

#include "core/math/Color.h"
#include "game/app/HostScene.h"
#include "game/app/scenes/AdCardScene.h"
#include "game/app/scenes/ArtboardScene.h"
#include "game/app/scenes/ParticleScene.h"
#include "game/app/scenes/PlatformViewsScene.h"
#include "game/app/scenes/SoundScene.h"
#include "game/app/scenes/TextScene.h"
#include "game/app/scenes/SpecialNodesScene.h"
#include "game/app/scenes/WidgetsScene.h"

namespace kolva {

namespace {

// The game's background colour; the probe's is one no screen uses.
const ge2d::Color3B kHostColour(255, 255, 245);
const ge2d::Color3B kProbeColour(40, 120, 200);

// False leaves out the input listeners, so this scene logs no touches or keys.
ge2d::Scene* makeHost() {
    return HostScene::create(kHostColour, false);
}
ge2d::Scene* makeProbe() {
    return HostScene::create(kProbeColour, true);
}

}  // namespace

// Built on the first call and alive until the program ends, so pointers to its rows may be kept.
const std::vector<DemoScene>& demoScenes() {
    // Keep one row a line, in name order after the first two.
    static const std::vector<DemoScene> table = {
        {"host", "the plain host scene: one colour over the window", makeHost},
        {"probe", "the input probe: logs touches and keys (tests)", makeProbe},
        {"adcard", "a button that plays a rewarded advert: the demo card, then the reward", makeAdCardScene},
        {"artboard", "every frame of the common and the language's sheet; a touch turns the page",
         makeArtboardScene},
        {"particles", "a burst, a ring of particles and a streak (tests, benchmark)", makeParticleScene},
        {"platform",
         "a text field, a web view and a movie view over the GL view; logs editing and reports (tests)",
         platformviews::makeScene},
        {"sound", "the game's music, and the click on every tap (with --audio-out)", makeSoundScene},
        {"text", "labels in every kind of font, effects and the statistics; logs letter boxes",
         makeTextScene},
        {"special", "layers, progress timers, draw and clipping nodes, a render texture (tests)",
         special::makeScene},
        {"widgets", "a clipping scroll list of nine-slice rows and a loading bar; logs clicks and moves",
         widgets::makeScene},
    };
    return table;
}

// Compares whole names, case included: "host" finds the first row, "Host" or an empty name finds
// none.
const DemoScene* findDemoScene(const std::string& name) {
    for (const DemoScene& row : demoScenes()) {
        if (name == row.name) return &row;
    }
    return nullptr;
}

std::string demoSceneNames() {
    std::string names;
    for (const DemoScene& row : demoScenes()) {
        // The separator precedes every name but the first, so the text starts "host, probe,
        // adcard" and ends without a comma.
        if (!names.empty()) names += ", ";
        names += row.name;
    }
    return names;
}

}  // namespace kolva
