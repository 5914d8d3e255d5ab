/*
 * Checks how a locale name turns into a language type, a language code and separate parts, and
 * which environment variable supplies that name. The mapping and parsing tests pass their strings
 * in directly. The precedence test works on the process environment, which the whole test binary
 * shares, so its fixture empties the variables first and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Language.h"

namespace ge2d::platform {
namespace {

// Type and code are separate expectations because they can disagree: "sv_SE" falls back to ENGLISH
// yet keeps the code "sv", and both kinds of Chinese share "zh".
struct LocaleCase {
    const char* locale;
    LanguageType type;
    const char* code;
};

TEST(LanguageDetection, LocalesMapToLanguages) {
    const LocaleCase cases[] = {
        {"zh_CN.UTF-8", LanguageType::CHINESE, "zh"},
        {"zh-Hans-CN", LanguageType::CHINESE, "zh"},
        {"zh_SG", LanguageType::CHINESE, "zh"},
        {"zh_TW.UTF-8", LanguageType::CHINESE_TRADITIONAL, "zh"},
        {"zh_HK.big5hkscs", LanguageType::CHINESE_TRADITIONAL, "zh"},
        {"zh-Hant-TW", LanguageType::CHINESE_TRADITIONAL, "zh"},
        {"zh-Hant", LanguageType::CHINESE_TRADITIONAL, "zh"},
        {"zh_CN@Hant", LanguageType::CHINESE_TRADITIONAL, "zh"},
        // Only Chinese becomes traditional Chinese: English of Hong Kong stays English.
        {"en_HK.UTF-8", LanguageType::ENGLISH, "en"},
        {"en_GB.UTF-8", LanguageType::ENGLISH, "en"},
        {"fr_FR", LanguageType::FRENCH, "fr"},
        {"de_DE.UTF-8@euro", LanguageType::GERMAN, "de"},
        {"pt-BR", LanguageType::PORTUGUESE, "pt"},
        {"nb_NO.UTF-8", LanguageType::NORWEGIAN, "nb"},
        {"bg_BG", LanguageType::BULGARIAN, "bg"},
        {"sv_SE", LanguageType::ENGLISH, "sv"},
        {"C", LanguageType::ENGLISH, "en"},
        {"POSIX", LanguageType::ENGLISH, "en"},
        {"C.UTF-8", LanguageType::ENGLISH, "en"},
        {"", LanguageType::ENGLISH, "en"},
        {"ZH_tw", LanguageType::CHINESE_TRADITIONAL, "zh"},
        {"123_45", LanguageType::ENGLISH, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(languageTypeForLocale(c.locale), c.type);
        EXPECT_EQ(languageCodeForLocale(c.locale), c.code);
    }
}

TEST(LanguageDetection, ParsesScriptAndRegionInEitherSpelling) {
    // All lower case on purpose: the parser has to restore the usual case, "Hant" and "TW".
    LocaleParts tag = parseLocale("zh-hant-tw");
    EXPECT_EQ(tag.language, "zh");
    EXPECT_EQ(tag.script, "Hant");
    EXPECT_EQ(tag.region, "TW");
    // A region may be three digits, and the encoding after the dot must not end up in it.
    LocaleParts posix = parseLocale("es_419.UTF-8");
    EXPECT_EQ(posix.language, "es");
    EXPECT_EQ(posix.script, "");
    EXPECT_EQ(posix.region, "419");
}

// Restores the locale variables a test changes.
class LanguageEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // The value is copied before unsetenv, which may invalidate the pointer from getenv.
            // The flag tells an unset variable from one set to an empty string.
            _saved.push_back(v ? std::make_pair(true, std::string(v)) : std::make_pair(false, std::string()));
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(kNames); ++i) {
            // Entry i belongs to kNames[i], since SetUp pushes exactly one per name in the same
            // order.
            if (_saved[i].first) {
                setenv(kNames[i], _saved[i].second.c_str(), 1);
            } else {
                unsetenv(kNames[i]);
            }
        }
    }
    // A variable that a test sets must be listed here, or its value leaks into later tests.
    static constexpr const char* kNames[] = {"KOLVA_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<bool, std::string>> _saved;
};

TEST_F(LanguageEnvironment, OverrideThenLcAllThenLcMessagesThenLang) {
    EXPECT_EQ(preferredLocale(), "");
    // Variables are added from weakest to strongest and stay set, so each new one has to beat
    // those before it.
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(preferredLocale(), "fr_FR.UTF-8");
    setenv("LC_MESSAGES", "de_DE", 1);
    EXPECT_EQ(preferredLocale(), "de_DE");
    setenv("LC_ALL", "zh_CN", 1);
    EXPECT_EQ(preferredLocale(), "zh_CN");
    setenv("KOLVA_LANGUAGE", "zh_TW", 1);
    EXPECT_EQ(preferredLocale(), "zh_TW");
    // An empty value does not count as set.
    setenv("KOLVA_LANGUAGE", "", 1);
    // With the two strongest empty, LC_MESSAGES wins over LANG, which still holds "fr_FR.UTF-8".
    setenv("LC_ALL", "", 1);
    EXPECT_EQ(preferredLocale(), "de_DE");
}

}  // namespace
}  // namespace ge2d::platform
