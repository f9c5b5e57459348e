/*
 * Reads arguments by their exact meta type instead of QVariant's conversions, which would turn the
 * number 5 into the text "5". The list readers take all or nothing: one item of another type
 * empties the whole result, so a caller cannot tell that case from a missing key. The reader holds
 * only a reference, so the call must outlive it.
 */
#include "runner/call_arguments.h"

namespace orbvane {

QString CallArguments::text(const QString& key, const QString& fallback) const
{
    const QVariant value = _call.argument(key);
    return value.metaType().id() == QMetaType::QString ? value.toString() : fallback;
}

bool CallArguments::flag(const QString& key, bool fallback) const
{
    const QVariant value = _call.argument(key);
    return value.metaType().id() == QMetaType::Bool ? value.toBool() : fallback;
}

qint64 CallArguments::integer(const QString& key, qint64 fallback) const
{
    const QVariant value = _call.argument(key);
    // Only a 64-bit value counts; one stored as a plain int has another meta type and gives the
    // fallback.
    return value.metaType().id() == QMetaType::LongLong ? value.toLongLong() : fallback;
}

QStringList CallArguments::texts(const QString& key) const
{
    const QVariant value = _call.argument(key);
    if (value.metaType().id() != QMetaType::QVariantList)
        return {};
    QStringList items;
    for (const QVariant& item : value.toList()) {
        if (item.metaType().id() != QMetaType::QString)
            return {};
        items.append(item.toString());
    }
    return items;
}

QVariantList CallArguments::maps(const QString& key) const
{
    const QVariant value = _call.argument(key);
    if (value.metaType().id() != QMetaType::QVariantList)
        return {};
    const QVariantList items = value.toList();
    for (const QVariant& item : items) {
        if (item.metaType().id() != QMetaType::QVariantMap)
            return {};
    }
    return items;
}

} // namespace orbvane
