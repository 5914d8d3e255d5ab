#pragma once
// The device language from the process locale. A locale is read from KOLVA_LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG, first non-empty one wins; POSIX forms ("zh_TW.UTF-8",
// "sr_RS@latin") and tag forms ("zh-Hant-TW") are both understood.

#include <string>

#include "core/services/PlatformServices.h"

namespace ge2d::platform {

struct LocaleParts {
    std::string language;  // lower case, empty for "C" and "POSIX"
    std::string script;    // title case ("Hant"), or empty
    std::string region;    // upper case ("TW"), or empty
};

LocaleParts parseLocale(const std::string& locale);

// Chinese in the traditional script or of Taiwan or Hong Kong is 19, other Chinese 1;
// the other listed languages have their codes; everything else is English (0).
LanguageType languageTypeForLocale(const std::string& locale);

// The two-letter language code ("en" when the locale names no language).
std::string languageCodeForLocale(const std::string& locale);

// The preferred locale from the environment; empty when none is set.
std::string preferredLocale();

}  // namespace ge2d::platform
