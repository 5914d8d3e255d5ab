#pragma once
// The game's three languages, by the device's language code (the application's language
// type): 1 simplified Chinese, 19 traditional Chinese, any other code English. Every choice
// the game makes by language (a language table, a font, a picture, a sheet) goes through here.

#include "director/Application.h"

enum class GameLanguage { English = 0, Simplified = 1, Traditional = 19 };

inline GameLanguage GameLanguageOf(int code) {
    if (code == static_cast<int>(GameLanguage::Simplified)) return GameLanguage::Simplified;
    if (code == static_cast<int>(GameLanguage::Traditional)) return GameLanguage::Traditional;
    return GameLanguage::English;
}

// True when `code` plays in English: the English code and every language without texts.
inline bool IsEnglish(int code) {
    return GameLanguageOf(code) == GameLanguage::English;
}

// The one of three names that serves the language of `code`.
inline const char* ByLanguage(int code, const char* english, const char* simplified,
                              const char* traditional) {
    switch (GameLanguageOf(code)) {
        case GameLanguage::Simplified:
            return simplified;
        case GameLanguage::Traditional:
            return traditional;
        case GameLanguage::English:
            break;
    }
    return english;
}

// The language of the running application, as one of the three codes above: English while there
// is no application object (a tool, a test without one).
inline int ApplicationLanguageCode() {
    ge2d::Application* app = ge2d::Application::getInstance();
    if (!app) return static_cast<int>(GameLanguage::English);
    return static_cast<int>(GameLanguageOf(static_cast<int>(app->getCurrentLanguage())));
}
