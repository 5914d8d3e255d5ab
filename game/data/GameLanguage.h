#pragma once
// The game's three languages, by the device's language code (the application's language
// type): 1 simplified Chinese, 19 traditional Chinese, any other code English. Every choice
// the game makes by language (a language table, a font, a picture, a sheet) goes through here.

#include <string>

#include "director/Application.h"
#include "platform/Language.h"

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

// Whether the game has texts for a locale's language ("en_GB", "zh_TW.UTF-8", "zh-Hant"): "C"
// and "POSIX" ask for the default, English; any other language plays in English.
inline bool HasTextsFor(const std::string& locale) {
    const std::string body = locale.substr(0, locale.find_first_of(".@"));
    const std::string language = ge2d::platform::parseLocale(locale).language;
    return body == "C" || body == "POSIX" || language == "en" || language == "zh";
}

// The language of the running application, as one of the three codes above: English while there
// is no application object (a tool, a test without one).
inline int ApplicationLanguageCode() {
    ge2d::Application* app = ge2d::Application::getInstance();
    if (!app) return static_cast<int>(GameLanguage::English);
    return static_cast<int>(GameLanguageOf(static_cast<int>(app->getCurrentLanguage())));
}
