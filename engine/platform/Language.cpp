/*
 * Splits a locale string into language, script and region, and maps the result to a LanguageType
 * or a two-letter code. preferredLocale supplies the string from the environment, while
 * languageTypeForLocale and languageCodeForLocale each run parseLocale on the string they are
 * given. Nothing is cached or shared between calls. A string that names no language ends up as
 * English in both mappings.
 */
#include "platform/Language.h"

#include <cctype>
#include <cstdlib>

#include "platform/PlatformDefaults.h"

namespace ge2d::platform {

namespace {

// `code` is compared whole with LocaleParts::language, so it has to be in lower case, as
// parseLocale leaves the language.
struct LanguageEntry {
    const char* code;
    LanguageType type;
};

// Compared in this order; the first match wins.
constexpr LanguageEntry kLanguages[] = {
    {"zh", LanguageType::CHINESE},   {"en", LanguageType::ENGLISH},   {"fr", LanguageType::FRENCH},
    {"it", LanguageType::ITALIAN},   {"de", LanguageType::GERMAN},    {"es", LanguageType::SPANISH},
    {"nl", LanguageType::DUTCH},     {"ru", LanguageType::RUSSIAN},   {"ko", LanguageType::KOREAN},
    {"ja", LanguageType::JAPANESE},  {"hu", LanguageType::HUNGARIAN}, {"pt", LanguageType::PORTUGUESE},
    {"ar", LanguageType::ARABIC},    {"nb", LanguageType::NORWEGIAN}, {"pl", LanguageType::POLISH},
    {"tr", LanguageType::TURKISH},   {"uk", LanguageType::UKRAINIAN}, {"ro", LanguageType::ROMANIAN},
    {"bg", LanguageType::BULGARIAN},
};

// Each byte goes to `pred` as an unsigned char, because the ctype functions are undefined for
// negative values such as a plain char above 127 may give. An empty string answers false, so an
// empty subtag is never taken for letters or digits.
bool allOf(const std::string& s, int (*pred)(int)) {
    for (unsigned char c : s) {
        if (!pred(c)) return false;
    }
    return !s.empty();
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string titleCase(const std::string& s) {
    std::string t = lower(s);
    if (!t.empty()) t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    return t;
}

// A script ("Hant") or a region ("TW", "419") component of a locale.
void takeSubtag(const std::string& tag, LocaleParts* parts) {
    if (tag.size() == 4 && allOf(tag, isalpha)) {
        parts->script = titleCase(tag);
    } else if ((tag.size() == 2 && allOf(tag, isalpha)) || (tag.size() == 3 && allOf(tag, isdigit))) {
        parts->region = upper(tag);
    }
}

}  // namespace

LocaleParts parseLocale(const std::string& locale) {
    LocaleParts parts;
    std::string body = locale;
    std::string modifier;
    // The modifier is cut off before the charset: in "sr_RS.UTF-8@latin" erasing from the dot
    // first would lose the modifier as well.
    size_t at = body.find('@');
    if (at != std::string::npos) {
        modifier = body.substr(at + 1);
        body.erase(at);
    }
    size_t dot = body.find('.');
    if (dot != std::string::npos) body.erase(dot);
    if (body == "C" || body == "POSIX") return parts;

    size_t start = 0;
    // For "zh-Hant-TW" the passes see "zh" (language), "Hant" (script) and "TW" (region). The last
    // tag sets `end` to the body's size, so `start` goes one past it and the loop ends; an empty
    // body still gets one pass, with an empty tag.
    for (int index = 0; start <= body.size(); ++index) {
        size_t end = body.find_first_of("_-", start);
        if (end == std::string::npos) end = body.size();
        std::string tag = body.substr(start, end - start);
        if (index == 0) {
            parts.language = allOf(tag, isalpha) ? lower(tag) : std::string();
        } else {
            takeSubtag(tag, &parts);
        }
        start = end + 1;
    }
    // glibc spells a script as a modifier: "zh_TW@Hant" is rare, "sr_RS@latin" common.
    if (parts.script.empty() && modifier.size() == 4 && allOf(modifier, isalpha)) {
        parts.script = titleCase(modifier);
    }
    return parts;
}

LanguageType languageTypeForLocale(const std::string& locale) {
    LocaleParts parts = parseLocale(locale);
    // Either sign is enough: "zh-Hant" has no region and "zh_TW" no script. This has to come
    // before the table, whose "zh" row would answer plain Chinese for both.
    if (parts.language == "zh" && (parts.script == "Hant" || parts.region == "TW" || parts.region == "HK")) {
        return LanguageType::CHINESE_TRADITIONAL;
    }
    for (const auto& entry : kLanguages) {
        if (parts.language == entry.code) return entry.type;
    }
    return LanguageType::ENGLISH;
}

std::string languageCodeForLocale(const std::string& locale) {
    std::string language = parseLocale(locale).language;
    return language.empty() ? std::string("en") : language.substr(0, 2);
}

std::string preferredLocale() {
    for (const char* name : kLocaleEnvs) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return std::string();
}

}  // namespace ge2d::platform
