/*
 * Stores the language code unchecked and returns one title for every language.
 */
#include "l10n/app_localizations.h"

namespace orbvane {

AppLocalizations::AppLocalizations(QString languageCode) : _code(std::move(languageCode)) {}

QString AppLocalizations::appTitle() const
{
    return QStringLiteral("Halvora Connect");
}

} // namespace orbvane
