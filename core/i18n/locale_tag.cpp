/*
 * Splits a locale's text into language, script and country with one pattern, and keeps the parts
 * as they were written. Withdrawn codes are replaced only when a canonical form is asked for, so
 * language() and country() still give the original spelling.
 */
#include "core/i18n/locale_tag.h"

#include <QRegularExpression>

#include <utility>

namespace orbvane {
namespace {

struct Replacement {
    QStringView deprecated;
    QStringView successor;
};

// The two-letter language codes that ISO 639 withdrew in favour of others.
constexpr Replacement kLanguageReplacements[] = {
    {u"in", u"id"}, {u"iw", u"he"}, {u"ji", u"yi"}, {u"jw", u"jv"}, {u"mo", u"ro"},
};

// The region codes that ISO 3166 withdrew in favour of others.
constexpr Replacement kCountryReplacements[] = {
    {u"BU", u"MM"}, {u"DD", u"DE"}, {u"FX", u"FR"}, {u"TP", u"TL"}, {u"YD", u"YE"}, {u"ZR", u"CD"},
};

// Compares with exact case and makes a single replacement; a successor is not looked up again.
template <std::size_t N>
QString replaced(const QString& code, const Replacement (&table)[N])
{
    for (const auto& [deprecated, successor] : table) {
        if (code == deprecated)
            return successor.toString();
    }
    return code;
}

} // namespace

LocaleTag::LocaleTag(QString language, QString script, QString country)
    : _language(std::move(language)), _script(std::move(script)), _country(std::move(country))
{
}

LocaleTag LocaleTag::parse(QStringView text)
{
    // "zh-Hant-TW.UTF-8" gives zh, Hant and TW. In "pt_BR" the script group needs four letters, so
    // it stays empty and BR becomes the country.
    static const QRegularExpression form(
        QStringLiteral("^([A-Za-z]{2,8})(?:[_-]([A-Za-z]{4}))?(?:[_-]([A-Za-z]{2}|[0-9]{3}))?(?:[.@].*)?$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        throw InvalidLocaleError(QStringLiteral("not a locale: \"%1\"").arg(text));
    return LocaleTag(match.captured(1), match.captured(2), match.captured(3));
}

QString LocaleTag::canonicalLanguage() const
{
    return replaced(_language, kLanguageReplacements);
}

QString LocaleTag::canonicalCountry() const
{
    // Upper-cased before the lookup because the table holds capitals: "dd" becomes "DD", then
    // "DE".
    return replaced(_country.toUpper(), kCountryReplacements);
}

QString LocaleTag::toString() const
{
    const QString country = canonicalCountry();
    return country.isEmpty() ? canonicalLanguage() : canonicalLanguage() + u'_' + country;
}

} // namespace orbvane
