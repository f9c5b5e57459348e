/*
 * Checks how a system locale becomes a window language and how the languages are named and
 * offered. The tests pass short locale texts through LocaleTag::parse and compare what AppLocales
 * returns: resolve maps a locale to a language, windowLanguage puts a saved choice before that
 * mapping, and choices orders the whole list with the resolved language in front.
 */
#include "core/i18n/app_locales.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <QSet>

using orbvane::AppLocales;
using orbvane::LocaleTag;

namespace {

LocaleTag locale(const char* text)
{
    return LocaleTag::parse(QString::fromUtf8(text));
}

// Exactly one space between codes: split keeps empty parts, so a double space would add an empty
// code to the expected list.
QStringList codes(const char* spaced)
{
    return QString::fromUtf8(spaced).split(u' ');
}

} // namespace

TEST(AppLocales, ResolvesTheSystemLocaleToTheWindowsLanguage)
{
    struct Case {
        const char* system;
        const char* language;
    };
    // Country and language each suffice alone: de_RU gives ru by its country, uk_CA by its
    // language. Withdrawn language codes are replaced too, so iw_IL counts as he, which is not
    // supported, and ends in en.
    for (const Case& c : {
             // the Russian countries, whatever the language
             Case{"uk_UA", "ru"},
             Case{"de_RU", "ru"},
             Case{"en_KZ", "ru"},
             Case{"pl_BY", "ru"},
             Case{"uk_ua", "ru"},
             // the Russian languages, in any other country or none
             Case{"kk", "ru"},
             Case{"be_PL", "ru"},
             Case{"uk_CA", "ru"},
             Case{"ru_US", "ru"},
             // a supported language keeps itself
             Case{"fr_CA", "fr"},
             Case{"de_AT", "de"},
             Case{"pt_BR", "pt"},
             Case{"zh_Hant_TW", "zh"},
             Case{"ja", "ja"},
             Case{"ar_EG", "ar"},
             Case{"en_US", "en"},
             // the rest is English
             Case{"sv_SE", "en"},
             Case{"nl_NL", "en"},
             Case{"iw_IL", "en"},
             // codes are compared as written: an upper-case language is no supported one
             Case{"FR_CA", "en"},
             // a withdrawn region code reads as its successor
             Case{"de_DD", "de"},
         }) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(AppLocales::resolve(locale(c.system)), QString::fromUtf8(c.language));
    }
}

TEST(AppLocales, ResolvesAmongTheLanguagesGiven)
{
    EXPECT_EQ(AppLocales::resolve(locale("fr_CA"), codes("en de")), u"en");
    EXPECT_EQ(AppLocales::resolve(locale("de_AT"), codes("en de")), u"de");
    // The given list lacks ru, yet kk_KZ still resolves to it: the Russian rule does not depend on
    // the list.
    EXPECT_EQ(AppLocales::resolve(locale("kk_KZ"), codes("en de")), u"ru");
}

TEST(AppLocales, TheWindowTakesASavedChoiceAsItWasSaved)
{
    struct Case {
        const char* name;
        std::optional<QString> saved;
        std::optional<LocaleTag> system;
        const char* language;
    };
    // A saved code is returned untouched, even uk, which resolve would turn into ru, and sv, which
    // is not supported. Without one the system locale is resolved, and with neither the answer is
    // en.
    for (const Case& c : {
             Case{"Ukrainian saved on a Ukrainian system", QStringLiteral("uk"), locale("uk_UA"), "uk"},
             Case{"Ukrainian saved on a German system", QStringLiteral("uk"), locale("de_DE"), "uk"},
             Case{"Kazakh saved on a Russian system", QStringLiteral("kk"), locale("ru_RU"), "kk"},
             Case{"a language without a catalogue", QStringLiteral("sv"), locale("en_US"), "sv"},
             Case{"nothing saved", std::nullopt, locale("uk_UA"), "ru"},
             Case{"nothing saved, French system", std::nullopt, locale("fr_CA"), "fr"},
             Case{"nothing saved, no system locale", std::nullopt, std::nullopt, "en"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppLocales::windowLanguage(c.saved, c.system), QString::fromUtf8(c.language));
    }
}

TEST(AppLocales, PickerPutsTheLikelyChoicesFirst)
{
    struct Case {
        const char* system;
        const char* choices;
    };
    // The resolved language leads and the rest keep the order of supported(), with en moved up.
    // uk_UA and kk_KZ also lift their own language to second place: ru uk en. The bare be, without
    // a country, is not lifted.
    for (const Case& c : {
             Case{"uk_UA", "ru uk en de fr es it pt tr be kk zh ja ko ar"},
             Case{"kk_KZ", "ru kk en de fr es it pt tr uk be zh ja ko ar"},
             Case{"ru_RU", "ru en de fr es it pt tr uk be kk zh ja ko ar"},
             Case{"be", "ru en de fr es it pt tr uk be kk zh ja ko ar"},
             Case{"de_AT", "de en ru fr es it pt tr uk be kk zh ja ko ar"},
             Case{"ja_JP", "ja en ru de fr es it pt tr uk be kk zh ko ar"},
             Case{"nl_NL", "en ru de fr es it pt tr uk be kk zh ja ko ar"},
         }) {
        SCOPED_TRACE(c.system);
        const auto choices = AppLocales::choices(locale(c.system));
        EXPECT_EQ(choices, codes(c.choices));
        // A set drops duplicates, so 15 means that a language moved to the front has left its old
        // place.
        EXPECT_EQ(QSet<QString>(choices.begin(), choices.end()).size(), 15);
    }
}

TEST(AppLocales, NamesEachLanguageInItself)
{
    EXPECT_EQ(AppLocales::supported(), codes("ru en de fr es it pt tr uk be kk zh ja ko ar"));
    const QStringList names{QStringLiteral("Русский"),    QStringLiteral("English"), QStringLiteral("Deutsch"),
                            QStringLiteral("Français"),   QStringLiteral("Español"), QStringLiteral("Italiano"),
                            QStringLiteral("Português"),  QStringLiteral("Türkçe"),  QStringLiteral("Українська"),
                            QStringLiteral("Беларуская"), QStringLiteral("Қазақша"), QStringLiteral("中文"),
                            QStringLiteral("日本語"),     QStringLiteral("한국어"),  QStringLiteral("العربية")};
    // names runs parallel to supported(), so a new language goes into both at the same index.
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(AppLocales::name(AppLocales::supported()[i]), names[i]);
    // A code without a known name comes back as it is.
    EXPECT_EQ(AppLocales::name(QStringLiteral("sv")), u"sv");
}
