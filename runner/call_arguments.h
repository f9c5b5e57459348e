#pragma once

#include "channel/method_call.h"

#include <QStringList>
#include <QVariantList>

namespace orbvane {

// Typed reads of a channel call's argument map. Arguments that are not a
// map count as an empty map; a key that is missing, or whose value has
// another type than the one asked for, gives the default.
class CallArguments {
public:
    explicit CallArguments(const MethodCall& call) : _call(call) {}

    QString text(const QString& key, const QString& fallback = {}) const;
    bool flag(const QString& key, bool fallback) const;
    qint64 integer(const QString& key, qint64 fallback) const;
    // A list whose every item is text; anything else gives the empty list.
    QStringList texts(const QString& key) const;
    // A list whose every item is a map; anything else gives the empty list.
    QVariantList maps(const QString& key) const;

private:
    const MethodCall& _call;
};

} // namespace orbvane
