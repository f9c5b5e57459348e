/*
 * Maps a count to a plural category by language, then to a form that the message has. categoryOf()
 * works on the absolute value and picks the rule by language code; formFor() tries exact counts
 * first, asks categoryOf() next and falls back last.
 */
#include "l10n/plural_rules.h"

namespace orbvane {
namespace {

using enum PluralCategory;

bool in(quint64 value, quint64 low, quint64 high)
{
    return value >= low && value <= high;
}

// Russian, Ukrainian and Belarusian share their integer rules.
PluralCategory eastSlavic(quint64 n)
{
    // The last two digits override the last one: 21 is one but 11 is many, 22 is few but 12 is
    // many. 0 and 5 are many.
    const quint64 mod10 = n % 10;
    const quint64 mod100 = n % 100;
    if (mod10 == 1 && mod100 != 11)
        return one;
    if (in(mod10, 2, 4) && !in(mod100, 12, 14))
        return few;
    return many;
}

PluralCategory arabic(quint64 n)
{
    if (n == 0)
        return zero;
    if (n == 1)
        return one;
    if (n == 2)
        return two;
    // Hundreds repeat the pattern: 103 is few and 111 is many, while 100 to 102 leave remainders 0
    // to 2 and end as other.
    if (in(n % 100, 3, 10))
        return few;
    if (in(n % 100, 11, 99))
        return many;
    return other;
}

// Spanish, French, Italian and Portuguese call a whole million "many".
bool wholeMillion(quint64 n)
{
    // Zero also divides evenly, so it has to be excluded.
    return n != 0 && n % 1000000 == 0;
}

bool isOneOf(QStringView language, std::initializer_list<QStringView> codes)
{
    for (const auto code : codes) {
        if (language == code)
            return true;
    }
    return false;
}

} // namespace

PluralCategory PluralRules::categoryOf(QStringView language, qint64 value)
{
    // The rules read the absolute value; the unsigned negation also holds the
    // smallest qint64.
    const quint64 n = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    if (language == u"ar")
        return arabic(n);
    if (isOneOf(language, {u"ru", u"uk", u"be"}))
        return eastSlavic(n);
    // These two count 0 as one; the pair below does so only for 1.
    if (isOneOf(language, {u"fr", u"pt"}))
        return n <= 1 ? one : wholeMillion(n) ? many : other;
    if (isOneOf(language, {u"es", u"it"}))
        return n == 1 ? one : wholeMillion(n) ? many : other;
    if (isOneOf(language, {u"en", u"de", u"kk", u"tr"}))
        return n == 1 ? one : other;
    return other;
}

PluralCategory PluralRules::formFor(QStringView language, qint64 count, const std::array<bool, 6>& defines)
{
    const auto has = [&](PluralCategory category) { return defines[static_cast<std::size_t>(category)]; };
    // These tests come before the language's rule: a Russian 0 takes the zero form if there is
    // one, though its category is many.
    if (count == 0 && has(zero))
        return zero;
    if (count == 1 && has(one))
        return one;
    if (count == 2 && has(two))
        return two;
    const PluralCategory category = categoryOf(language, count);
    if (has(category))
        return category;
    // An Arabic 2 without a two form takes few if defined, otherwise other, which is returned
    // without a check.
    if (category == two && has(few))
        return few;
    return other;
}

} // namespace orbvane
