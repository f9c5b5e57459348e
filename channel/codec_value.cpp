/*
 * Rebuilds a QVariant tree from the few kinds a channel carries, in one recursive pass. The public
 * function starts the path at "value" and each nested level extends it, so an error names the
 * exact spot, such as "value.items[2]". The first unsupported value ends the whole conversion by
 * exception, so no partly converted result gets out.
 */
#include "channel/codec_value.h"

#include <QVariantList>
#include <QVariantMap>

namespace orbvane {
namespace {

QVariant convert(const QVariant& value, const QString& where)
{
    if (!value.isValid() || value.isNull()) {
        // A null string or list is still that kind; only typeless values are null.
        if (!value.isValid() || value.metaType().id() == QMetaType::Nullptr)
            return QVariant();
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QVariant::fromValue<qint64>(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const auto v = value.toULongLong();
        // The largest accepted value is 9223372036854775807; one more throws here, where a plain
        // cast would turn it negative.
        if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            throw CodecValueError(
                QStringLiteral("%1: integer %2 does not fit in 64 signed bits").arg(where).arg(v).toStdString());
        return QVariant::fromValue<qint64>(static_cast<qint64>(v));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        return value;
    case QMetaType::QStringList: {
        QVariantList out;
        // Strings need no conversion, but the list is rebuilt as a QVariantList so receivers meet
        // a single list kind.
        for (const auto& s : value.toStringList())
            out.append(s);
        return out;
    }
    case QMetaType::QVariantList: {
        QVariantList out;
        const auto list = value.toList();
        out.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i)
            out.append(convert(list.at(i), QStringLiteral("%1[%2]").arg(where).arg(i)));
        return out;
    }
    case QMetaType::QVariantMap: {
        QVariantMap out;
        const auto map = value.toMap();
        // Keys are kept as they are; only the values are converted, each with its key added to the
        // path.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            out.insert(it.key(), convert(it.value(), QStringLiteral("%1.%2").arg(where, it.key())));
        return out;
    }
    // Other Qt types end up here too, for instance QByteArray, QDateTime and QVariantHash.
    default:
        throw CodecValueError(QStringLiteral("%1: a value of type %2 cannot be sent over a channel "
                                             "(allowed: null, bool, int, double, string, list, map)")
                                  .arg(where, QString::fromLatin1(value.metaType().name()))
                                  .toStdString());
    }
}

} // namespace

QVariant toCodecValue(const QVariant& value)
{
    return convert(value, QStringLiteral("value"));
}

} // namespace orbvane
