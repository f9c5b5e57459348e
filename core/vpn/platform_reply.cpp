/*
 * Reads loosely typed channel values as strict types and prints them as text. Each reader works in
 * the same order: null gives no value, a wrong kind throws through wrongKind, and only then is the
 * value converted. codecText serves those error messages and calls itself for nested lists and
 * maps.
 */
#include "core/vpn/platform_reply.h"

#include "core/vpn/platform_reply_error.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace orbvane {
namespace {

bool isNull(const QVariant& value)
{
    // A default QVariant, which QVariantMap::value gives for a missing key, and an explicit
    // nullptr count alike. Empty text is not null.
    return !value.isValid() || value.metaType().id() == QMetaType::Nullptr;
}

// Marked noreturn because the readers convert the value right after calling it, relying on never
// getting there with a wrong kind.
[[noreturn]] void wrongKind(const QVariant& value, const QString& where, const char* expected)
{
    throw PlatformReplyError(QStringLiteral("%1: the runner answered %2 where %3 belongs")
                                 .arg(where, codecText(value), QLatin1String(expected)));
}

bool isInteger(const QVariant& value)
{
    // Floating values are left out even when whole, so replyInteger refuses 12.0 while replyNumber
    // takes it.
    const int type = value.metaType().id();
    return type == QMetaType::LongLong || type == QMetaType::Int;
}

} // namespace

std::optional<bool> replyBool(const QVariant& value, const QString& where)
{
    if (isNull(value))
        return std::nullopt;
    // The kind is checked first because QVariant converts freely: toBool would turn the number 1
    // or the text "yes" into true without complaint.
    if (value.metaType().id() != QMetaType::Bool)
        wrongKind(value, where, "a flag");
    return value.toBool();
}

std::optional<QString> replyText(const QVariant& value, const QString& where)
{
    if (isNull(value))
        return std::nullopt;
    if (value.metaType().id() != QMetaType::QString)
        wrongKind(value, where, "text");
    return value.toString();
}

std::optional<qint64> replyInteger(const QVariant& value, const QString& where)
{
    if (isNull(value))
        return std::nullopt;
    if (!isInteger(value))
        wrongKind(value, where, "an integer");
    return value.toLongLong();
}

std::optional<double> replyNumber(const QVariant& value, const QString& where)
{
    if (isNull(value))
        return std::nullopt;
    // Integers are let in and widened, so 5 reads as 5.0; beyond 2^53 a double can no longer hold
    // every integer exactly.
    if (!isInteger(value) && value.metaType().id() != QMetaType::Double)
        wrongKind(value, where, "a number");
    return value.toDouble();
}

std::optional<QVariantList> replyList(const QVariant& value, const QString& where)
{
    if (isNull(value))
        return std::nullopt;
    if (value.metaType().id() != QMetaType::QVariantList)
        wrongKind(value, where, "a list");
    return value.toList();
}

std::optional<QVariantMap> replyMap(const QVariant& value, const QString& where)
{
    if (isNull(value))
        return std::nullopt;
    if (value.metaType().id() != QMetaType::QVariantMap)
        wrongKind(value, where, "a map");
    return value.toMap();
}

QString codecText(const QVariant& value)
{
    if (isNull(value))
        return QStringLiteral("null");
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Whole numbers keep one decimal so they differ from integers: 12.0 prints as "12.0", the
        // integer 12 as "12". From 1e21 on, and for infinities and NaN, the general form below is
        // used.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e21)
            return QString::number(number, 'f', 1);
        // The shortest digits that read back as the same double: 0.1 prints as "0.1", with no
        // rounding tail.
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant& item : value.toList())
            items.append(codecText(item));
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::QVariantMap: {
        QStringList entries;
        // The map is held in a local so that both iterators belong to the same living object.
        // QVariantMap is sorted, so entries print in key order.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append(it.key() + QStringLiteral(": ") + codecText(it.value()));
        return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    default:
        // Integers and text end here. Text gets no quotes, so a list holding 1 and one holding "1"
        // both print as "[1]".
        return value.toString();
    }
}

} // namespace orbvane
