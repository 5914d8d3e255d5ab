#pragma once
// zuDisplay: the game's display singleton. It knows the window size in design points and its
// centre (the origin of every HUD and panel layout), the background colour and the language
// code, and it makes what every screen needs: labels in the language's font, the one shared
// toast, plain message boxes, frame animations and the dark look of pressed buttons.
// Made on first use (after the director has its GL view), deleted by DestroyInstance.

#include <functional>
#include <string>

#include "core/math/Color.h"
#include "game/data/GameLanguage.h"

namespace ge2d {
class Animate;
class GLProgramState;
class Label;
class Node;
class Sprite;
class Touch;
namespace ui {
class Scale9Sprite;
}
}  // namespace ge2d

// Puts the play layer back as a fresh process has it: zuDisplay, SoundManager and GameData
// are destroyed (made afresh, with default services, on their next use). For tests; the
// program ends them once, at exit (game/app/Singletons.h lists every singleton and its owner).
void ResetPlayLayer();

class zuDisplay {
public:
    static zuDisplay* GetInstance();
    static void DestroyInstance();

    float GetScreenWidth() const { return m_width; }
    float GetScreenHeight() const { return m_height; }
    float GetCenterX() const { return m_cx; }
    float GetCenterY() const { return m_cy; }
    const ge2d::Color4B& GetBackgroundColor() const { return m_background; }
    // Text on the background: the grey of the guides and hints (a grey that stands out
    // 4.5:1 from the background and its cream panels, as their small text needs) and the
    // dark purple of titles and scores.
    static constexpr ge2d::Color4B kGuideText{110, 110, 110, 255};
    static constexpr ge2d::Color4B kInk{78, 64, 114, 255};
    // The name of labels that show a name or a place as it is (a player's name, a file's
    // path), never in the language's words.
    static constexpr const char* kAsIsName = "as_is";
    // 1 simplified Chinese, 19 traditional Chinese, 0 any other language.
    int GetLanguageCode() const { return m_language; }
    void SetLanguageCode(int code) { m_language = static_cast<int>(GameLanguageOf(code)); }
    // The language's TrueType face in the resource pack.
    const char* GetFontName() const {
        return ByLanguage(m_language, "arlrdbd.ttf", "tecuyuanti.ttf", "fzzyft.ttf");
    }

    // A TrueType label in the language's font, drawn plainly; an empty placeholder label
    // when the font cannot be had (logged), so callers never get null.
    ge2d::Label* NewLabel(const std::string& text, int size);
    // The shared toast showing `text`, taken from wherever it was shown before; the caller
    // adds it to a parent. It rises 100 points in 3 s, then hides.
    ge2d::Node* NewTipNode(const std::string& text);
    // The platform message box with an empty title.
    void ShowAlert(const std::string& text);
    // True when the touch lies inside the node's cascade bounding box (world coordinates).
    static bool IsTouchInNode(ge2d::Touch* touch, ge2d::Node* node);
    // While `owner` is on screen the back key runs `action` and goes no further.
    static void OnBackKey(ge2d::Node* owner, std::function<void()> action);
    // While `owner` is on screen no touch reaches anything under it.
    static void SwallowTouches(ge2d::Node* owner);
    // Frames pattern % 0 .. count - 1, 0.1 s each.
    ge2d::Animate* NewFrameAnimate(const std::string& pattern, int count);
    // The pressed look: the texture at 75 % brightness, alpha kept. Null without GL.
    ge2d::GLProgramState* GetDarkProgramState();

    // The toast's pieces, for tests and for screens that restyle it.
    ge2d::Label* GetToastLabel() const { return m_toastLabel; }
    ge2d::ui::Scale9Sprite* GetToastPanel() const { return m_toastPanel; }

private:
    zuDisplay();
    ~zuDisplay();
    void MakeToast();
    void SizeToastPanel();

    float m_width = 0, m_height = 0, m_cx = 0, m_cy = 0;
    ge2d::Color4B m_background{255, 255, 245, 255};
    ge2d::GLProgramState* m_darkState = nullptr;
    ge2d::Node* m_toast = nullptr;
    ge2d::Label* m_toastLabel = nullptr;
    ge2d::ui::Scale9Sprite* m_toastPanel = nullptr;
    int m_language = 0;
};

// A sprite of the sheet frame `name`; when the frame is missing (a damaged resource pack)
// an empty sprite stands in, so a screen still builds, and one line names the frame (the
// miss journal counts it). Every screen makes its frame sprites here.
ge2d::Sprite* NewFrameSprite(const std::string& name);
// A nine-slice sprite of the sheet frame `name` at its preferred size (its corners drawn as
// they are, its edges and middle stretched); an empty node when the frame is missing (the
// miss journal names it), so a screen still builds.
ge2d::Node* NewNineSlice(const std::string& name, float width, float height);
// A label in the game's bitmap font "bm_font_1.fnt"; an empty label when the font is
// missing (logged).
ge2d::Label* NewBMLabel(const std::string& text);
