/*
 * Describes a progress indicator to assistive technology, calling the supplied reading at each
 * query so the answer is current. A fraction of 0.426 is reported as 43; an unknown amount gives
 * an empty text and a value of 0.
 */
#include "features/widgets/progress_accessible.h"

#include <QtMath>

namespace orbvane {

ProgressAccessible::ProgressAccessible(QWidget* indicator, Reading value)
    : QAccessibleWidget(indicator, QAccessible::ProgressBar), _value(std::move(value))
{
}

void* ProgressAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface) {
        // The cast must happen here: the value interface is a second base at its own address,
        // which a void pointer cannot convey.
        return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QString ProgressAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value) {
        const std::optional<double> value = _value();
        return value ? QStringLiteral("%1%").arg(qRound(*value * 100)) : QString();
    }
    return QAccessibleWidget::text(t);
}

QVariant ProgressAccessible::currentValue() const
{
    const std::optional<double> value = _value();
    return value ? qRound(*value * 100) : 0;
}

QVariant ProgressAccessible::maximumValue() const
{
    return _value() ? 100 : 0;
}

QVariant ProgressAccessible::minimumValue() const
{
    return 0;
}

QVariant ProgressAccessible::minimumStepSize() const
{
    return 1;
}

} // namespace orbvane
