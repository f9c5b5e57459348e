/*
 * Reads single values out of a loosely typed map without QVariant's conversions, so a number never
 * passes for text or a flag. slot() builds on these reads and fills only the number and the client
 * id; the caller adds the rest.
 */
#include "runner/overlays/overlay_target_reader.h"

#include <QDir>

#include <cmath>

namespace orbvane {

std::optional<qint64> OverlayTargetReader::integer(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::Double: {
        // JSON numbers such as 1.0 carry an integer as well.
        const double number = value.toDouble();
        // 3.0 reads as 3, while 2.5, NaN and infinities read as absent. Below 1e15 a double still
        // holds whole numbers exactly and the cast cannot overflow.
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 1.0e15)
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool OverlayTargetReader::flag(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

QString OverlayTargetReader::text(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::optional<OverlayTarget> OverlayTargetReader::slot(const QVariantMap& map)
{
    const auto n = integer(map, QStringLiteral("n"));
    const QString clientId = text(map, QStringLiteral("clientId"));
    // Tests whether a number is present, not its value, so a slot numbered 0 is accepted.
    if (!n || clientId.isEmpty())
        return std::nullopt;
    OverlayTarget target;
    target.n = *n;
    target.clientId = clientId;
    return target;
}

bool OverlayTargetReader::isSafeFolder(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    // Whole components are compared: "/data/../x" is refused, "/data/..x" is accepted.
    const QStringList parts = QDir::fromNativeSeparators(path).split(u'/');
    return !parts.contains(QStringLiteral(".."));
}

QString OverlayTargetReader::folder(const QVariantMap& map, const QString& key)
{
    const QString path = text(map, key);
    return isSafeFolder(path) ? path : QString();
}

} // namespace orbvane
