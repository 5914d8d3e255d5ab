/*
 * Plays effects and music through one lazily made object and thins out effects that start close
 * together. PlayEffect records a start with the current frame number, a tick that requeues itself
 * advances that number and drops old records, and the records still held decide whether an effect
 * plays and how loudly. PreloadEffects must run first, since PlayEffect ignores numbers missing
 * from the table.
 */
#include "game/display/SoundManager.h"

#include <algorithm>

#include "audio/SimpleAudioEngine.h"
#include "core/base/Scheduler.h"
#include "director/Director.h"
#include "game/data/GameData.h"
#include "game/rules/GameDefaults.h"

namespace {
SoundManager* s_instance = nullptr;
}

SoundManager* SoundManager::GetInstance() {
    if (!s_instance) {
        s_instance = new SoundManager();
        // GameData's sound switch reaches the music while a manager lives.
        GameDataServices::SetDefaultMusicSwitch([](bool on) {
            if (s_instance) s_instance->SetMusicOn(on);
        });
    }
    return s_instance;
}

void SoundManager::DestroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

GEAudio::SimpleAudioEngine* SoundManager::Audio() const {
    return m_engine ? m_engine : GEAudio::SimpleAudioEngine::getInstance();
}

bool SoundManager::IsSoundOn() const {
    return GameData::GetInstance()->IsSoundOn();
}

void SoundManager::PreloadEffects() {
    for (int number = 0; number < gamedefaults::kEffectCount; ++number) {
        m_effects[number] = std::to_string(gamedefaults::kFirstEffectFile + number) + ".mp3";
        Audio()->preloadEffect(m_effects[number].c_str());
    }
}

void SoundManager::PlayMusic(const std::string& name) {
    // m_music is not cleared when sound goes off, so SetMusicOn(true) has to clear it or this
    // check would refuse the restart.
    if (!IsSoundOn() || name == m_music) return;
    m_music = name;
    Audio()->playBackgroundMusic(name.c_str(), true);
}

void SoundManager::Tick() {
    // Cleared first, or KeepTicking would take the tick now running for one still queued and stop
    // the count.
    m_ticking = nullptr;
    ++m_frame;
    // An effect started at frame 5 is dropped when the count reaches 8.
    m_started.erase(
        std::remove_if(m_started.begin(), m_started.end(),
                       [this](const Started& s) { return m_frame - s.frame >= kEffectGapFrames; }),
        m_started.end());
    if (!m_started.empty()) KeepTicking();
}

void SoundManager::KeepTicking() {
    if (!ge2d::Director::hasInstance()) return;
    ge2d::Scheduler* scheduler = ge2d::Director::getInstance()->getScheduler();
    if (m_ticking == scheduler) return;
    // A scheduler that went (a new director) never ticks what was queued on it.
    if (m_ticking) m_started.clear();
    m_ticking = scheduler;
    scheduler->performFunctionInEngineThread([] {
        if (s_instance) s_instance->Tick();
    });
}

void SoundManager::PlayEffect(int number) {
    if (!IsSoundOn()) return;
    auto effect = m_effects.find(number);
    if (effect == m_effects.end()) return;
    // Runs before the search because it empties records left by a scheduler that is gone.
    KeepTicking();
    const bool again = std::any_of(m_started.begin(), m_started.end(),
                                   [number](const Started& s) { return s.number == number; });
    if (again) return;
    // With two other effects on record, the third plays at 1 / 3.
    const float gain = 1.0f / static_cast<float>(1 + m_started.size());
    // With no tick queued nothing would age the record out, and the effect would stay blocked.
    if (m_ticking) m_started.push_back({number, m_frame});
    Audio()->playEffect(effect->second.c_str(), false, 1.0f, 0.0f, gain);
}

void SoundManager::SetMusicOn(bool on) {
    if (on) {
        m_music.clear();
        PlayMusic(gamedefaults::kMusicFile);
        return;
    }
    Audio()->stopAllEffects();
    Audio()->stopBackgroundMusic();
}
