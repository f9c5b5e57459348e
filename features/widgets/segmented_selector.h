#pragma once

#include <QStringList>
#include <QWidget>

namespace orbvane {

// A row of two to five joined segments of which one is chosen: an outlined
// pill, the chosen segment filled and marked with a check. Left and right
// arrows move the choice.
class SegmentedSelector : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedSelector(const QStringList& labels, QWidget* parent = nullptr);

    int selectedIndex() const { return _selected; }
    // Sets the choice without sending selectionChanged().
    void setSelectedIndex(int index);
    int count() const { return static_cast<int>(_labels.size()); }
    QString label(int index) const { return _labels.value(index); }
    // Chooses `index` as a tap on it would, sending selectionChanged() when
    // the choice changes; false for an index outside the segments.
    bool choose(int index);
    // The rectangle of segment `index` in the widget (mirrored right to left).
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;

signals:
    // A choice made by the user.
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int segmentAt(const QPoint& pos) const;

    QStringList _labels;
    int _selected = 0;
    int _hovered = -1;
};

} // namespace orbvane
