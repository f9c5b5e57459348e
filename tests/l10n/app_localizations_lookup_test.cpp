/*
 * Checks how a locale is turned into a message catalogue. The strict lookup goes by the language
 * code and throws when no built catalogue has it, while the lookup without a view takes a saved
 * choice or the system's locale and falls back to English. Most tests pass a small fixture table,
 * so their results do not change as languages are built; the last one reads the app's own table
 * and allows for languages still to come.
 */
#include "l10n/app_localizations_lookup.h"
#include "l10n/unsupported_locale_error.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orbvane;

namespace {

LocaleTag locale(const char* text)
{
    return LocaleTag::parse(QString::fromUtf8(text));
}

// Catalogues that are built (they have messages) or hold only plural forms.
const Message kSomeMessages[1] = {};
// A row counts as built when its messages pointer is set, so "de" is present but unsupported. The
// tests read only codes and locale names from this table, so one empty message can serve every
// built row.
const LanguageCatalogue kFixture[] = {
    {u"de", nullptr, nullptr},       {u"en", kSomeMessages, nullptr}, {u"he", kSomeMessages, nullptr},
    {u"pt", kSomeMessages, nullptr}, {u"ru", kSomeMessages, nullptr}, {u"uk", kSomeMessages, nullptr},
    {u"zh", kSomeMessages, nullptr},
};

} // namespace

TEST(AppLocalizationsLookup, FindsTheCatalogueByTheLanguageCodeAlone)
{
    struct Case {
        const char* locale;
        const char* localeName;
    };
    // Region and script play no part in the choice, and the old code "iw" finds the Hebrew row
    // "he".
    for (const Case& c : {
             Case{"pt_BR", "pt"},
             Case{"zh_Hant_TW", "zh"},
             Case{"en_US", "en"},
             Case{"iw_IL", "he"},
             Case{"uk_UA", "uk"},
         }) {
        SCOPED_TRACE(c.locale);
        EXPECT_TRUE(isSupportedLocale(locale(c.locale), kFixture));
        EXPECT_EQ(lookupAppLocalizations(locale(c.locale), kFixture).localeName(), QString::fromUtf8(c.localeName));
    }
}

TEST(AppLocalizationsLookup, RefusesALanguageWithoutACatalogue)
{
    struct Case {
        const char* locale;
        const char* named;
    };
    // The second field is how the error names the locale, which is not always as given: "EN_us"
    // gets its region in capitals but keeps "EN", which does not match "en", and "sv_Latn_DD"
    // loses its script and has DD replaced by DE.
    for (const Case& c : {
             Case{"sv_SE", "sv_SE"},
             Case{"sv", "sv"},
             Case{"de_DE", "de_DE"}, // only plural forms so far
             Case{"EN_us", "EN_US"}, // codes compare exactly
             Case{"sv_Latn_DD", "sv_DE"},
         }) {
        SCOPED_TRACE(c.locale);
        EXPECT_FALSE(isSupportedLocale(locale(c.locale), kFixture));
        try {
            lookupAppLocalizations(locale(c.locale), kFixture);
            // Reached only when the lookup did not throw; an error of another type leaves the try
            // block and fails the test too.
            ADD_FAILURE() << "no error";
        } catch (const UnsupportedLocaleError& e) {
            const auto start =
                QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". ").arg(c.named);
            EXPECT_TRUE(e.message().startsWith(start)) << e.what();
            // Only the start of the message is fixed, but some further text has to follow it.
            EXPECT_GT(e.message().size(), start.size());
        }
    }
}

TEST(AppLocalizationsLookup, WithoutAViewTakesTheSavedChoiceElseTheSystemLocaleAsItIs)
{
    struct Case {
        const char* name;
        std::optional<QString> saved;
        const char* system;
        const char* localeName;
    };
    // A saved choice shuts out the system's locale even when it has no catalogue: "sv" saved on a
    // Ukrainian system gives "en", not "uk". Nothing here throws, unlike in the strict lookup.
    for (const Case& c : {
             // unlike the window, which shows Russian there
             Case{"Ukrainian system", std::nullopt, "uk_UA", "uk"},
             Case{"Swedish system", std::nullopt, "sv_SE", "en"},
             Case{"language with plural forms only", std::nullopt, "de_AT", "en"},
             Case{"saved Ukrainian", QStringLiteral("uk"), "de_DE", "uk"},
             Case{"saved Russian on a Ukrainian system", QStringLiteral("ru"), "uk_UA", "ru"},
             Case{"saved language without a catalogue", QStringLiteral("sv"), "uk_UA", "en"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookupAppLocalizationsWithoutView(c.saved, locale(c.system), kFixture).localeName(),
                  QString::fromUtf8(c.localeName));
    }
}

TEST(AppLocalizationsLookup, SupportedLocalesAreTheBuiltOnesInTableOrder)
{
    // "de" is in the table but left out here, as it has no messages.
    EXPECT_EQ(supportedLocales(kFixture), QString("en he pt ru uk zh").split(u' '));
}

TEST(AppLocalizationsLookup, TheAppsCatalogueHoldsTheFifteenLanguagesInTableOrder)
{
    QStringList all;
    for (const auto& catalogue : languageCatalogues())
        all.append(catalogue.code.toString());
    EXPECT_EQ(all, QString("ar be de en es fr it ja kk ko pt ru tr uk zh").split(u' '));

    const auto built = supportedLocales();
    EXPECT_TRUE(built.contains(QStringLiteral("en")));
    EXPECT_TRUE(built.contains(QStringLiteral("ru")));
    // Each code listed as supported must also load, and under its own name.
    for (const auto& code : built)
        EXPECT_EQ(lookupAppLocalizations(LocaleTag(code)).localeName(), code);
    // Ukrainian texts, once built, are what code without a view shows on a
    // Ukrainian system; until then it is English.
    const QString expected = built.contains(QStringLiteral("uk")) ? QStringLiteral("uk") : QStringLiteral("en");
    EXPECT_EQ(lookupAppLocalizationsWithoutView(std::nullopt, locale("uk_UA")).localeName(), expected);
}
