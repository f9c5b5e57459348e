#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace orbvane {

// Reading a channel reply (or a value inside one) as the type a wrapper
// expects. Null reads as none; a value of another kind throws
// PlatformReplyError naming `where` (the method, or method and key).
std::optional<bool> replyBool(const QVariant& value, const QString& where);
std::optional<QString> replyText(const QVariant& value, const QString& where);
std::optional<qint64> replyInteger(const QVariant& value, const QString& where);
// Any number, integer or floating.
std::optional<double> replyNumber(const QVariant& value, const QString& where);
std::optional<QVariantList> replyList(const QVariant& value, const QString& where);
std::optional<QVariantMap> replyMap(const QVariant& value, const QString& where);

// A codec value turned to text the way the app library prints values:
// "null", "true", "12", "1.5", "12.0", text as it is, "[a, b]", "{k: v}".
QString codecText(const QVariant& value);

} // namespace orbvane
