#pragma once

#include <QString>
#include <QVariant>

namespace orbvane {

// One call on a method channel: the method name and its optional argument
// (usually a map), already in codec form.
struct MethodCall {
    QString method;
    QVariant arguments;

    // The argument map's entry under `key`, or an invalid QVariant when the
    // arguments are not a map or lack the key.
    QVariant argument(const QString& key) const;
};

} // namespace orbvane
