#pragma once

#include "features/widgets/navigation_destination.h"

#include <QAbstractButton>

namespace orbvane {

// One destination as the bottom bar and the rail draw it: the icon in a
// 56 x 32 indicator that is filled while selected, and the label under the
// indicator (bar, compact rail) or beside it (extended rail).
class NavigationItem : public QAbstractButton {
    Q_OBJECT
public:
    enum class Layout { Bar, Rail, ExtendedRail };

    NavigationItem(NavigationDestination destination, Layout layout, QWidget* parent = nullptr);

    const NavigationDestination& destination() const { return _destination; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    void setLayoutKind(Layout layout);

    // The lines a label of `text` takes in a box `width` wide under the bar
    // and the compact rail: at most two, the last closed with an ellipsis
    // where the text does not fit.
    static QStringList labelLinesFor(const QString& text, const QFont& font, int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRect indicatorRect() const;
    QRect labelRect() const;
    int railItemWidth() const;
    QFont labelFont() const;
    int labelLineHeight() const;

    NavigationDestination _destination;
    Layout _layout;
    bool _selected = false;
};

} // namespace orbvane
