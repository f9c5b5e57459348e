/*
 * Turns target lists into comparable text and keeps panel places in the settings, one entry per
 * object name. A place is written by save and read by saved, which passes it through fromStored so
 * that a damaged entry counts as none. Reading doesn't fit the place to the current screens; that
 * is the separate work of clamp, which uses availableAreas unless it is given a list.
 */
#include "runner/overlays/overlay_pos.h"

#include "runner/runner_defaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace orbvane {
namespace {

// Far beyond any desktop, well inside int.
constexpr double kCoordinateLimit = 1.0e7;

// Writes nested values recursively, so a change deep inside a target changes the signature too: a
// list of 1 and true becomes "[1,true]". Other types use QVariant's own text, which is empty for a
// value that has none.
QString plainText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant& item : value.toList())
            items.append(plainText(item));
        return u'[' + items.join(u',') + u']';
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QStringList items;
        for (auto it = map.begin(); it != map.end(); ++it)
            items.append(it.key() + u'=' + plainText(it.value()));
        return u'{' + items.join(u',') + u'}';
    }
    default:
        return value.toString();
    }
}

} // namespace

// Two accounts and one target with b=1 and a=x give "2|a=x,b=1"; no targets give "2|". The order
// of the targets counts, so the same ones rearranged give another signature.
QString OverlayPos::signature(const QVariantList& targets, qint64 accounts)
{
    QStringList parts;
    for (const QVariant& target : targets) {
        // QVariantMap iterates its keys in ascending order.
        const QVariantMap map = target.toMap();
        QStringList pairs;
        for (auto it = map.begin(); it != map.end(); ++it)
            pairs.append(it.key() + u'=' + plainText(it.value()));
        parts.append(pairs.join(u','));
    }
    return QString::number(accounts) + u'|' + parts.join(u';');
}

void OverlayPos::save(const QWidget* window, RunnerDefaults& defaults)
{
    if (!window || window->objectName().isEmpty())
        return;
    const QPoint origin = window->pos();
    defaults.setJson(QString::fromLatin1(kKeyPrefix) + window->objectName(),
                     nlohmann::ordered_json::array({origin.x(), origin.y()}));
}

std::optional<QPoint> OverlayPos::fromStored(const nlohmann::ordered_json& value)
{
    // The size is checked before the elements are read, and the types before get, which throws on
    // a value that is not a number.
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
        return std::nullopt;
    const double x = value[0].get<double>();
    const double y = value[1].get<double>();
    // Has to come before the rounding: a huge or non-finite number has no valid int to be cast to.
    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > kCoordinateLimit || std::abs(y) > kCoordinateLimit)
        return std::nullopt;
    return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

std::optional<QPoint> OverlayPos::saved(const QString& id, const RunnerDefaults& defaults)
{
    const auto stored = defaults.getJson(QString::fromLatin1(kKeyPrefix) + id);
    return stored ? fromStored(*stored) : std::nullopt;
}

// On an area of 1920 by 1080 at the origin, a 60 by 60 panel stored at (2500, 500) moves to (1860,
// 500).
QPoint OverlayPos::clamp(QPoint origin, QSize size, const QList<QRect>& available)
{
    const QRect panel(origin, size);
    if (std::ranges::any_of(available, [&panel](const QRect& area) { return area.intersects(panel); }))
        return origin;
    if (available.isEmpty())
        return origin;
    const QRect& v = available.front();
    // Computed from x and width because QRect::right() lies one pixel less far.
    const int right = v.x() + v.width();
    const int bottom = v.y() + v.height();
    // The near bound is applied first and the far one last, which is why the far one wins when
    // they conflict.
    return {std::min(std::max(origin.x(), v.x()), right - size.width()),
            std::min(std::max(origin.y(), v.y()), bottom - size.height())};
}

QPoint OverlayPos::clamp(QPoint origin, QSize size)
{
    return clamp(origin, size, availableAreas());
}

QList<QRect> OverlayPos::availableAreas()
{
    QList<QRect> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return areas;
    areas.append(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens()) {
        // The primary is already at the front, where clamp and others expect it, and must not
        // appear twice.
        if (screen != primary)
            areas.append(screen->availableGeometry());
    }
    return areas;
}

} // namespace orbvane
