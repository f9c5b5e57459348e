/*
 * Checks the reading of locale texts and their canonical form. LocaleTag::parse splits a text into
 * language, script and country or throws InvalidLocaleError; the canonical methods give current
 * codes for withdrawn ones, and toString joins these with an underscore.
 */
#include "core/i18n/locale_tag.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using orbvane::InvalidLocaleError;
using orbvane::LocaleTag;

// valid forms
TEST(LocaleTag, ReadsLanguageScriptAndCountry)
{
    struct Case {
        const char* text;
        const char* language;
        const char* script;
        const char* country;
    };
    for (const Case& c : {
             Case{"kk", "kk", "", ""},
             Case{"pt_BR", "pt", "", "BR"},
             Case{"en-US", "en", "", "US"},
             Case{"zh_Hant_TW", "zh", "Hant", "TW"},
             Case{"sr-Latn", "sr", "Latn", ""},
             Case{"es_419", "es", "", "419"},
             Case{"de_DE.UTF-8", "de", "", "DE"},
             Case{"be_BY@latin", "be", "", "BY"},
             Case{"EN_us", "EN", "", "us"},
         }) {
        SCOPED_TRACE(c.text);
        // The expected tag is built from the bare parts, so the endings .UTF-8 and @latin must be
        // dropped, and @latin must not turn into a script.
        EXPECT_EQ(LocaleTag::parse(QString::fromUtf8(c.text)),
                  LocaleTag(QString::fromUtf8(c.language), QString::fromUtf8(c.script), QString::fromUtf8(c.country)));
    }
}

// malformed
TEST(LocaleTag, RefusesWhatIsNoLocale)
{
    // A country of three letters (en_USA), a language of one letter (e) and a separator with
    // nothing after it (en_) are all refused, not shortened or ignored.
    for (const char* text : {"", "_US", "e", "en_", "en_USA", "1en", "en US", "en_Hant_TW_x"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(LocaleTag::parse(QString::fromUtf8(text)), InvalidLocaleError);
    }
}

// canonical form
TEST(LocaleTag, ReplacesDeprecatedCodesAndKeepsTheLetterCaseOfTheLanguage)
{
    struct Case {
        const char* text;
        const char* language;
        const char* country;
        const char* written;
    };
    // The country is raised to upper case, the language is not: EN_us becomes EN_US, and my_bu
    // still finds its successor MM. toString leaves out the script, so zh_Hant_TW is written
    // zh_TW, and without a country there is no underscore.
    for (const Case& c : {
             Case{"iw_IL", "he", "IL", "he_IL"},
             Case{"in", "id", "", "id"},
             Case{"mo_MD", "ro", "MD", "ro_MD"},
             Case{"de_DD", "de", "DE", "de_DE"},
             Case{"my_bu", "my", "MM", "my_MM"},
             Case{"fr_FX", "fr", "FR", "fr_FR"},
             Case{"zh_Hant_TW", "zh", "TW", "zh_TW"},
             Case{"sv_SE", "sv", "SE", "sv_SE"},
             Case{"EN_us", "EN", "US", "EN_US"},
         }) {
        SCOPED_TRACE(c.text);
        const auto tag = LocaleTag::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(tag.canonicalLanguage(), QString::fromUtf8(c.language));
        EXPECT_EQ(tag.canonicalCountry(), QString::fromUtf8(c.country));
        EXPECT_EQ(tag.toString(), QString::fromUtf8(c.written));
    }
}
