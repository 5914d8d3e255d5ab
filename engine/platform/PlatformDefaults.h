#pragma once
// Defaults of the Linux platform layer in one place. Override any of them with -D.

namespace ge2d::platform {

// Surface size of a headless run, in pixels (a phone held upright; design height 1280).
#ifndef GE_HEADLESS_WIDTH
#define GE_HEADLESS_WIDTH 720
#endif
#ifndef GE_HEADLESS_HEIGHT
#define GE_HEADLESS_HEIGHT 1280
#endif
constexpr int kHeadlessWidth = GE_HEADLESS_WIDTH;
constexpr int kHeadlessHeight = GE_HEADLESS_HEIGHT;

// Window size in screen points when a display exists.
#ifndef GE_WINDOW_WIDTH
#define GE_WINDOW_WIDTH 405
#endif
#ifndef GE_WINDOW_HEIGHT
#define GE_WINDOW_HEIGHT 720
#endif
constexpr int kWindowWidth = GE_WINDOW_WIDTH;
constexpr int kWindowHeight = GE_WINDOW_HEIGHT;
constexpr const char* kWindowTitle = "kolva";

// The screen refresh the run loop stands in for; a display link fires every N refreshes.
constexpr int kRefreshRate = 60;

// Frames a headless run without a script draws (then its screenshot, when one is asked for).
constexpr int kDefaultHeadlessFrames = 10;

// Seed of rand() in a headless run without --seed: the C library's own starting seed, so a
// headless run spawns what an unseeded program would.
constexpr unsigned int kDefaultHeadlessSeed = 1;

// A platform touch call carries at most this many touches (the arrays of the view).
constexpr int kTouchBatchSize = 10;

// Screen density of a phone at scale 1 (a pad would be 132).
constexpr int kPhoneDensity = 163;

// Accelerometer sampling interval when the source is made, in seconds.
constexpr double kAccelerometerInterval = 0.02;

// Environment: the preferred locale, first match wins. The first one is ours, so tests can
// pick a language without touching the user's locale.
constexpr const char* kLanguageOverrideEnv = "KOLVA_LANGUAGE";
constexpr const char* kLocaleEnvs[] = {"KOLVA_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

}  // namespace ge2d::platform
