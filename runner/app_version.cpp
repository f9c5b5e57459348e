/*
 * Turns the version name and code set at build time into the map the app receives, reading the
 * code strictly as decimal digits.
 */
#include "runner/app_version.h"

namespace orbvane {

QVariantMap AppVersion::current()
{
    return answer(QStringLiteral(ORBVANE_VERSION_NAME), QStringLiteral(ORBVANE_VERSION_CODE));
}

QVariantMap AppVersion::answer(const QString& name, const QString& code)
{
    qint64 number = 0;
    // Checked by hand because toLongLong() would also take a sign or surrounding spaces, as in
    // "+5". A number too large for qint64 gives 0.
    bool decimal = !code.isEmpty();
    for (const QChar c : code)
        decimal = decimal && c >= u'0' && c <= u'9';
    if (decimal) {
        bool ok = false;
        number = code.toLongLong(&ok);
        if (!ok)
            number = 0;
    }
    return {{QStringLiteral("versionName"), name}, {QStringLiteral("versionCode"), number}};
}

} // namespace orbvane
