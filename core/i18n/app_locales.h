#pragma once

#include "core/i18n/locale_tag.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace orbvane {

// The app's language rules, all by language code: which language the window
// takes from the system locale when the user saved none, the order of the
// language picker and each language's own name.
class AppLocales {
public:
    // The supported languages in the picker's order: ru, en, de, fr, es, it,
    // pt, tr, uk, be, kk, zh, ja, ko, ar.
    static const QStringList& supported();

    // The window's language for a system locale when the user saved none:
    // Russian for the countries RU, UA, KZ and BY and for the languages ru,
    // uk, be and kk; else the first of AVAILABLE with the locale's language;
    // else English.
    static QString resolve(const LocaleTag& locale, const QStringList& available = supported());

    // The picker's list for a system locale: the likely choices first, then
    // every supported language, each exactly once.
    static QStringList choices(const LocaleTag& system);

    // The language's own name ("Русский", "English"); a code outside the
    // supported languages is its own name.
    static QString name(const QString& code);

    // The language the window shows: a saved choice as it was saved, in any
    // language; else resolve() of the system locale, or of English when the
    // system names none.
    static QString windowLanguage(const std::optional<QString>& saved, const std::optional<LocaleTag>& system);

    // The system's locale, or none when it reads as no locale (the "C"
    // locale).
    static std::optional<LocaleTag> system();

    // The direction the views are laid out in for the language CODE: right
    // to left for Arabic, else left to right.
    static Qt::LayoutDirection layoutDirection(const QString& code);
};

} // namespace orbvane
