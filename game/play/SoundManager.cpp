/*
 * Plays the game's music and effects through the audio engine, starting a sound only while the
 * switch kept in GameData is on. PreloadEffects must run before PlayEffect, since it fills the
 * table that turns an effect number into a file name; a number not in the table stays silent.
 */
#include "game/play/SoundManager.h"

#include "audio/SimpleAudioEngine.h"
#include "game/play/GameData.h"
#include "game/play/GameDefaults.h"

namespace {
SoundManager* s_instance = nullptr;
}

SoundManager* SoundManager::GetInstance() {
    if (!s_instance) s_instance = new SoundManager();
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
    if (!IsSoundOn() || name == m_music) return;
    m_music = name;
    Audio()->playBackgroundMusic(name.c_str(), true);
}

void SoundManager::PlayEffect(int number) {
    if (!IsSoundOn()) return;
    auto effect = m_effects.find(number);
    if (effect == m_effects.end()) return;
    Audio()->playEffect(effect->second.c_str(), false, 1.0f, 0.0f, 1.0f);
}

void SoundManager::SetMusicOn(bool on) {
    if (on) {
        // Stopping leaves the track's name in m_music, so without this clear PlayMusic would take
        // the track for already playing and return. The switch in GameData must be on by now, or
        // nothing starts.
        m_music.clear();
        PlayMusic(gamedefaults::kMusicFile);
        return;
    }
    Audio()->stopAllEffects();
    Audio()->stopBackgroundMusic();
}
