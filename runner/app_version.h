#pragma once

#include <QVariantMap>

namespace orbvane {

// "appVersion": the runner's version name and its version code, a decimal
// build number that only grows.
class AppVersion {
public:
    // This build's: the project's version and its code, set at build time.
    static QVariantMap current();
    // {"versionName": name, "versionCode": the code read as a plain
    //  decimal number, 0 when it is not one}.
    static QVariantMap answer(const QString& name, const QString& code);
};

} // namespace orbvane
