#pragma once
// The showcase of the platform views over the GL view (`kolva --scene platform`): a
// single-line text field, a web view that opens a web address, and a movie view playing a
// stream of no length. The field logs "EDITBOX: began", "EDITBOX: changed TEXT",
// "EDITBOX: ended TEXT" and "EDITBOX: return"; the web view "WEBVIEW: finished URL"; the
// movie "VIDEO: event N". Positions are design points (origin bottom left) at the design
// height of 1280, measured from the horizontal centre.

namespace ge2d {
class Scene;
}

namespace kolva::platformviews {

inline constexpr float kFieldCentreY = 1000, kFieldWidth = 440, kFieldHeight = 80;
inline constexpr float kWebCentreY = 700, kWebWidth = 440, kWebHeight = 300;
inline constexpr float kMovieCentreY = 330, kMovieWidth = 440, kMovieHeight = 248;
inline constexpr const char* kWebAddress = "https://example.com/kolva/help";
inline constexpr const char* kMovieAddress = "https://example.com/kolva/intro.mp4";

ge2d::Scene* makeScene();

}  // namespace kolva::platformviews
