#pragma once

#include <QString>

namespace orbvane {

// The message catalogue of the current language. Screens take every
// user-facing text from here.
class AppLocalizations {
public:
    explicit AppLocalizations(QString languageCode = QStringLiteral("en"));

    const QString& languageCode() const { return _code; }
    QString appTitle() const;

private:
    QString _code;
};

} // namespace orbvane
