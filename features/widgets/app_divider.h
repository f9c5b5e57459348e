#pragma once

#include <QWidget>

namespace orbvane {

// A thin line between groups of content, in the theme's divider colour and
// thickness: horizontal across the width it is given, or vertical down its
// height.
class AppDivider : public QWidget {
    Q_OBJECT
public:
    explicit AppDivider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return _orientation; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation _orientation;
};

} // namespace orbvane
