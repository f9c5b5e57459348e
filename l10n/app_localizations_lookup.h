#pragma once

#include "core/i18n/locale_tag.h"
#include "l10n/app_localizations.h"
#include "l10n/catalogue_data.h"

#include <QStringList>

#include <optional>

namespace orbvane {

// How a catalogue is found for a locale: by its language code alone (after a
// deprecated code is replaced), compared exactly, letter case included, with
// the languages built into CATALOGUES; country and script play no part.

// True when the locale's language has a catalogue.
bool isSupportedLocale(const LocaleTag& locale, std::span<const LanguageCatalogue> catalogues = languageCatalogues());

// True when CODE ("ru", "pt-BR") reads as a locale whose language has a
// catalogue; false for one that does not, or does not read as a locale.
bool hasCatalogueFor(const QString& code, std::span<const LanguageCatalogue> catalogues = languageCatalogues());

// The languages that have a catalogue, in the order of the language table.
QStringList supportedLocales(std::span<const LanguageCatalogue> catalogues = languageCatalogues());

// The catalogue of the locale's language. Throws UnsupportedLocaleError.
AppLocalizations lookupAppLocalizations(const LocaleTag& locale,
                                        std::span<const LanguageCatalogue> catalogues = languageCatalogues());

// For code without a view (tray, overlay actions, floating buttons): the saved
// choice, else the system locale as it is, and the English catalogue when that
// language has none. The window's resolution rule does not apply here, so a
// system set to Ukrainian gets Ukrainian texts once they exist.
AppLocalizations
lookupAppLocalizationsWithoutView(const std::optional<QString>& savedLanguage, const LocaleTag& system,
                                  std::span<const LanguageCatalogue> catalogues = languageCatalogues());

} // namespace orbvane
