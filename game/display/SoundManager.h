#pragma once
// SoundManager: the game's one sound object. Effects are played by number (0 to 10, files
// "201.mp3" to "211.mp3"), the music by name ("101.mp3"), both through the engine's audio
// facade, and nothing sounds while the profile's sound switch is off. Made, it becomes the
// music switch of GameData's default services (GameDataServices::SetDefaultMusicSwitch), so
// SetMusicOn follows the player's flips of the switch.
//
// Effects that start together add up in the mix: an effect started again within a few frames
// of its last start is left out (in step with itself it would only sound louder), and the
// effects started within those frames share the mix, each at the gain 1 / (1 + the others
// started before it), so five towers built at once stay below full scale. Frames are the
// scheduler's steps (the engine thread's queue ticks once a step).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace GEAudio {
class SimpleAudioEngine;
}
namespace ge2d {
class Scheduler;
}

// The effects by number: the files "201.mp3" (Build) to "211.mp3" (Banner).
namespace effect {
enum Sound : int {
    Build = 0,     // a tower built; a group chosen for merging
    LifeLost = 1,  // a monster at the end cell, lives left
    Merge = 2,
    Destroy = 3,  // a tower removed
    Refused = 4,  // a build refused
    Kill = 5,
    Click = 6,    // a button; a tower kind picked; a tower's panel opened
    RunLost = 7,  // the last life lost
    Spare = 8,    // preloaded only
    Title = 9,    // the main menu's title lands
    Banner = 10,  // the ready and go banners land
};
}  // namespace effect

class SoundManager {
public:
    static SoundManager* GetInstance();
    static void DestroyInstance();

    // Fills the effect table and preloads every effect.
    void PreloadEffects();
    // Starts the name as looping music unless it is the music already playing or sound is off.
    void PlayMusic(const std::string& name);
    // Plays effect `number` (an effect::Sound) once; nothing when sound is off, the number is not
    // in the table or the effect started less than kEffectGapFrames ago; softer while others just
    // started.
    void PlayEffect(int number);
    // On: forget the music and start "101.mp3"; off: stop every effect and the music.
    void SetMusicOn(bool on);

    const std::string& GetMusicName() const { return m_music; }
    // The facade to play through; null goes back to the engine's own.
    void SetAudioEngine(GEAudio::SimpleAudioEngine* engine) { m_engine = engine; }

    static constexpr uint64_t kEffectGapFrames = 3;

private:
    struct Started {
        int number;
        uint64_t frame;
    };

    SoundManager() = default;
    GEAudio::SimpleAudioEngine* Audio() const;
    bool IsSoundOn() const;
    // Counts a scheduler step; keeps counting while effects started recently.
    void Tick();
    void KeepTicking();

    std::unordered_map<int, std::string> m_effects;
    std::vector<Started> m_started;  // the effects started in the last kEffectGapFrames
    uint64_t m_frame = 0;
    ge2d::Scheduler* m_ticking = nullptr;  // the scheduler a tick is queued on
    std::string m_music;
    GEAudio::SimpleAudioEngine* m_engine = nullptr;
};
