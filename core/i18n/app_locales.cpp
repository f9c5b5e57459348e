/*
 * Turns a system locale into the window's language and the picker's order. Both rest on resolve(),
 * which tests the country and language against the Russian tables first and only then looks at the
 * supported codes. The name table is the one source of those codes, so a language added there also
 * reaches supported(), choices() and name().
 */
#include "core/i18n/app_locales.h"

#include <QLocale>

#include <algorithm>
#include <iterator>

namespace orbvane {
namespace {

// The views point at string literals, which live as long as the program, so the tables need no
// allocation and the views cannot dangle.
struct NativeName {
    QStringView code;
    QStringView name;
};

// In the picker's order.
constexpr NativeName kNativeNames[] = {
    {u"ru", u"Русский"},  {u"en", u"English"},   {u"de", u"Deutsch"}, {u"fr", u"Français"},   {u"es", u"Español"},
    {u"it", u"Italiano"}, {u"pt", u"Português"}, {u"tr", u"Türkçe"},  {u"uk", u"Українська"}, {u"be", u"Беларуская"},
    {u"kk", u"Қазақша"},  {u"zh", u"中文"},      {u"ja", u"日本語"},  {u"ko", u"한국어"},     {u"ar", u"العربية"},
};

struct CountryLanguage {
    QStringView country;
    QStringView language;
};

// The countries whose system locale starts the app in Russian, each with its
// own language, which the picker offers right after Russian.
constexpr CountryLanguage kRussianCountries[] = {
    {u"RU", u"ru"},
    {u"UA", u"uk"},
    {u"KZ", u"kk"},
    {u"BY", u"be"},
};

// Matched whatever the country is: "uk_PL" starts in Russian although PL is not in the country
// table.
constexpr QStringView kRussianLanguages[] = {u"ru", u"uk", u"be", u"kk"};

const CountryLanguage* russianCountry(const LocaleTag& locale)
{
    const QString country = locale.canonicalCountry();
    for (const auto& entry : kRussianCountries) {
        if (country == entry.country)
            return &entry;
    }
    return nullptr;
}

bool isRussianLanguage(const QString& language)
{
    return std::find(std::begin(kRussianLanguages), std::end(kRussianLanguages), language) !=
           std::end(kRussianLanguages);
}

// Appends the supported language CODE unless the list has it already.
void addChoice(QStringList& choices, const QString& code)
{
    if (AppLocales::supported().contains(code) && !choices.contains(code))
        choices.append(code);
}

} // namespace

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const QStringList& AppLocales::supported()
{
    static const QStringList codes = [] {
        QStringList list;
        for (const auto& entry : kNativeNames)
            list.append(entry.code.toString());
        return list;
    }();
    return codes;
}

QString AppLocales::resolve(const LocaleTag& locale, const QStringList& available)
{
    const QString language = locale.canonicalLanguage();
    // The country counts even when the language is another supported one: "en_UA" gives "ru", not
    // "en".
    if (russianCountry(locale) || isRussianLanguage(language))
        return QStringLiteral("ru");
    if (available.contains(language))
        return language;
    return QStringLiteral("en");
}

// Relies on addChoice() to drop repeats and unsupported codes, so the likely languages can be
// added first and the full list after them. "de_UA" gives ru, uk, en, de, fr and so on; "sv_SE"
// gives en, ru, de, since sv is not supported.
QStringList AppLocales::choices(const LocaleTag& system)
{
    QStringList list;
    if (resolve(system) == u"ru") {
        addChoice(list, QStringLiteral("ru"));
        if (const auto* country = russianCountry(system))
            addChoice(list, country->language.toString());
        addChoice(list, QStringLiteral("en"));
    } else {
        addChoice(list, system.canonicalLanguage());
        addChoice(list, QStringLiteral("en"));
        addChoice(list, QStringLiteral("ru"));
    }
    for (const auto& code : supported())
        addChoice(list, code);
    return list;
}

QString AppLocales::name(const QString& code)
{
    for (const auto& entry : kNativeNames) {
        if (code == entry.code)
            return entry.name.toString();
    }
    return code;
}

QString AppLocales::windowLanguage(const std::optional<QString>& saved, const std::optional<LocaleTag>& system)
{
    if (saved)
        return *saved;
    return resolve(system.value_or(LocaleTag(QStringLiteral("en"))));
}

std::optional<LocaleTag> AppLocales::system()
{
    try {
        return LocaleTag::parse(QLocale::system().name());
    } catch (const InvalidLocaleError&) {
        return std::nullopt;
    }
}

Qt::LayoutDirection AppLocales::layoutDirection(const QString& code)
{
    return code == u"ar" ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace orbvane
