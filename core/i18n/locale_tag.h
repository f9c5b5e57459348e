#pragma once

#include "core/util/app_error.h"

#include <QString>
#include <QStringView>

namespace orbvane {

// A text that does not read as a locale.
class InvalidLocaleError : public AppError {
public:
    using AppError::AppError;
};

// A locale as the language rules read it: a language code with an optional
// script and country ("pt_BR", "zh_Hant_TW", "kk"). The codes keep the letter
// case they were given: the catalogue compares language codes exactly.
class LocaleTag {
public:
    explicit LocaleTag(QString language, QString script = {}, QString country = {});

    // Reads "ll", "ll_CC" or "ll_Ssss_CC", with "_" or "-" between the parts;
    // an encoding (".UTF-8") or a modifier ("@euro") at the end is dropped.
    // Throws InvalidLocaleError.
    static LocaleTag parse(QStringView text);

    const QString& language() const { return _language; }
    const QString& script() const { return _script; }
    const QString& country() const { return _country; }

    // The language code with a deprecated code replaced by its successor
    // ("iw" reads as "he", "in" as "id").
    QString canonicalLanguage() const;
    // The country code upper-cased, a deprecated code replaced by its
    // successor ("DD" reads as "DE"); empty without a country.
    QString canonicalCountry() const;
    // The canonical language code, then "_" and the canonical country code
    // when there is one ("sv_SE"); the script is left out.
    QString toString() const;

    friend bool operator==(const LocaleTag&, const LocaleTag&) = default;

private:
    QString _language;
    QString _script;
    QString _country;
};

} // namespace orbvane
