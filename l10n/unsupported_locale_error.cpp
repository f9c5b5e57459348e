/*
 * Writes the locale's text form into a fixed English message that points to the catalogue's
 * generation, and hands the result to AppError as its text.
 */
#include "l10n/unsupported_locale_error.h"

namespace orbvane {

UnsupportedLocaleError::UnsupportedLocaleError(const LocaleTag& locale)
    : AppError(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". The app asked "
                              "for a language that its catalogue was not generated with, which points to a fault "
                              "in how the catalogue was generated.")
                   .arg(locale.toString()))
{
}

} // namespace orbvane
