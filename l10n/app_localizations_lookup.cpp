/*
 * Finds language catalogues for locales. The checks and the lookup share one helper, so they agree
 * that a table entry without messages counts as no catalogue. A missing catalogue is an exception
 * for the plain lookup and leads to English in the one without a view.
 */
#include "l10n/app_localizations_lookup.h"

#include "l10n/unsupported_locale_error.h"

namespace orbvane {
namespace {

const LanguageCatalogue* builtCatalogue(const LocaleTag& locale, std::span<const LanguageCatalogue> catalogues)
{
    const auto* catalogue = findLanguageCatalogue(locale.canonicalLanguage(), catalogues);
    return catalogue && catalogue->messages ? catalogue : nullptr;
}

} // namespace

bool isSupportedLocale(const LocaleTag& locale, std::span<const LanguageCatalogue> catalogues)
{
    return builtCatalogue(locale, catalogues) != nullptr;
}

bool hasCatalogueFor(const QString& code, std::span<const LanguageCatalogue> catalogues)
{
    // Text that does not parse answers false, like a language without a catalogue.
    try {
        return isSupportedLocale(LocaleTag::parse(code), catalogues);
    } catch (const InvalidLocaleError&) {
        return false;
    }
}

QStringList supportedLocales(std::span<const LanguageCatalogue> catalogues)
{
    QStringList codes;
    for (const auto& catalogue : catalogues) {
        if (catalogue.messages)
            codes.append(catalogue.code.toString());
    }
    return codes;
}

AppLocalizations lookupAppLocalizations(const LocaleTag& locale, std::span<const LanguageCatalogue> catalogues)
{
    const auto* catalogue = builtCatalogue(locale, catalogues);
    if (!catalogue)
        throw UnsupportedLocaleError(locale);
    return AppLocalizations(*catalogue);
}

AppLocalizations lookupAppLocalizationsWithoutView(const std::optional<QString>& savedLanguage, const LocaleTag& system,
                                                   std::span<const LanguageCatalogue> catalogues)
{
    // The system locale counts only with nothing saved: a saved language without a catalogue goes
    // to English, not to the system's.
    const LocaleTag locale = savedLanguage ? LocaleTag(*savedLanguage) : system;
    try {
        return lookupAppLocalizations(locale, catalogues);
    } catch (const UnsupportedLocaleError&) {
        // If English has no catalogue either, this throws UnsupportedLocaleError.
        return lookupAppLocalizations(LocaleTag(QStringLiteral("en")), catalogues);
    }
}

} // namespace orbvane
