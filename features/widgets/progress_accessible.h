#pragma once

#include <QAccessibleWidget>

#include <functional>
#include <optional>

namespace orbvane {

// A progress indicator as a progress bar whose value is the percentage
// done; while the amount is unknown its range is empty (0 to 0), as a busy
// indicator's.
class ProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    using Reading = std::function<std::optional<double>()>;

    ProgressAccessible(QWidget* indicator, Reading value);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    Reading _value;
};

} // namespace orbvane
