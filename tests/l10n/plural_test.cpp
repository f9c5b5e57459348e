/*
 * Checks how a count picks its plural form, first through finished texts and then through the
 * rules beneath them. The SharePickCount tests compare whole messages, including those of
 * languages that have plural forms but no full set of texts. The PluralRules tests look at the two
 * steps separately: categoryOf() sorts a count into a category, and formFor() turns that into a
 * form the message defines.
 */
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/plural_rules.h"
#include "l10n/unsupported_locale_error.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orbvane;

TEST(SharePickCount, TakesTheFormOfEachCountInEachLanguage)
{
    struct Case {
        const char* language;
        qint64 count;
        const char* text;
    };
    // In Russian the last digits decide: 21 ends in 1 and takes the form of 1, while 11 and 111
    // end in 11 and take the form of 5. The Arabic texts for 0, 1 and 2 carry no number at all.
    // For -1 the sign stays in the text but does not affect the form.
    for (const Case& c : {
             Case{"en", 1, "1 item"},
             Case{"en", 0, "0 items"},
             Case{"en", 2, "2 items"},
             Case{"ru", 1, "1 объект"},
             Case{"ru", 21, "21 объект"},
             Case{"ru", 2, "2 объекта"},
             Case{"ru", 22, "22 объекта"},
             Case{"ru", 0, "0 объектов"},
             Case{"ru", 5, "5 объектов"},
             Case{"ru", 11, "11 объектов"},
             Case{"ru", 111, "111 объектов"},
             Case{"ar", 0, "لا عناصر"},
             Case{"ar", 1, "عنصر واحد"},
             Case{"ar", 2, "عنصران"},
             Case{"ar", 3, "3 عناصر"},
             Case{"ar", 11, "11 عنصرًا"},
             Case{"ar", 100, "100 عنصر"},
             Case{"ja", 0, "0 件"},
             Case{"ja", 1, "1 件"},
             Case{"ja", 2, "2 件"},
             Case{"ja", 100, "100 件"},
             // French and Portuguese count 0 as one
             Case{"fr", 0, "0 élément"},
             Case{"pt", 0, "0 objeto"},
             Case{"de", 0, "0 Objekte"},
             // Kazakh and Turkish have a one category but no form for it
             Case{"kk", 1, "1 нысан"},
             Case{"tr", 1, "1 öğe"},
             Case{"be", 12, "12 аб'ектаў"},
             Case{"uk", 1000000, "1000000 об'єктів"},
             Case{"es", 1000000, "1000000 elementos"},
             Case{"ru", -1, "-1 объект"},
         }) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        EXPECT_EQ(sharePickCountIn(QString::fromUtf8(c.language), c.count), QString::fromUtf8(c.text));
        const LocaleTag locale{QString::fromUtf8(c.language)};
        // A supported locale can also be looked up as a whole, and its member must agree with the
        // function that takes a language.
        if (isSupportedLocale(locale)) {
            EXPECT_EQ(lookupAppLocalizations(locale).sharePickCount(c.count), QString::fromUtf8(c.text));
        }
    }
}

TEST(SharePickCount, RefusesALanguageOutsideTheCatalogue)
{
    EXPECT_THROW(sharePickCountIn(u"sv", 1), UnsupportedLocaleError);
}

TEST(PluralRules, ExactCountsFirstThenTheCategoryThenTheFallback)
{
    using enum PluralCategory;
    //                                       zero   one    two    few    many   other
    const std::array<bool, 6> otherOnly{false, false, false, false, false, true};
    // The flags follow the column order above and say which forms a message defines.
    const std::array<bool, 6> zeroAndOther{true, false, false, false, false, true};
    const std::array<bool, 6> fewAndOther{false, false, false, true, false, true};
    const std::array<bool, 6> oneAndOther{false, true, false, false, false, true};
    struct Case {
        const char* name;
        const char* language;
        qint64 count;
        std::array<bool, 6> defines;
        PluralCategory form;
    };
    // Arabic 2 belongs to two: with few defined it takes few, otherwise other. Russian 3 belongs
    // to few, and when that is missing it goes to other, even though one is defined.
    for (const Case& c : {
             Case{"an exact 0 takes a zero form the language rules lack", "en", 0, zeroAndOther, zero},
             Case{"no zero form: the category decides", "en", 0, otherOnly, other},
             Case{"two falls back to few", "ar", 2, fewAndOther, few},
             Case{"two falls back to other without few", "ar", 2, otherOnly, other},
             Case{"one falls back to other", "kk", 1, otherOnly, other},
             Case{"many falls back to other", "ru", 5, oneAndOther, other},
             Case{"few falls back to other", "ru", 3, oneAndOther, other},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PluralRules::formFor(QString::fromUtf8(c.language), c.count, c.defines), c.form);
    }
}

TEST(PluralRules, CategoriesOfLargeAndNegativeCounts)
{
    using enum PluralCategory;
    // The sign is ignored: 22 ends in 2 but not in 12, hence few.
    EXPECT_EQ(PluralRules::categoryOf(u"ru", -22), few);
    // Arabic goes by the last two digits: 102 leaves 2, which is other here though a plain 2 is
    // two; 111 leaves 11 and 1003 leaves 3.
    EXPECT_EQ(PluralRules::categoryOf(u"ar", 102), other);
    EXPECT_EQ(PluralRules::categoryOf(u"ar", 111), many);
    EXPECT_EQ(PluralRules::categoryOf(u"ar", 1003), few);
    // The lowest qint64 has no positive counterpart, so plain negation would overflow. It ends in
    // 08, hence many.
    EXPECT_EQ(PluralRules::categoryOf(u"ru", std::numeric_limits<qint64>::min()), many);
    EXPECT_EQ(PluralRules::categoryOf(u"en", std::numeric_limits<qint64>::max()), other);
    // An unknown language gets other here, whereas sharePickCountIn() throws for it.
    EXPECT_EQ(PluralRules::categoryOf(u"sv", 1), other);
}
