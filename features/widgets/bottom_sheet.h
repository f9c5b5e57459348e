#pragma once

#include "features/widgets/modal_overlay.h"

#include <optional>
#include <utility>

class QLayout;
class QScrollArea;

namespace orbvane {

// A modal sheet that rises from the bottom of the window: a drag handle,
// then the content. It is at most 640 wide and as high as its content, up
// to a share of the window's height (9/16 unless told otherwise); or, given
// a height fraction, exactly that share of the window's height whatever its
// content. Dragging it down by a third of its height, a tap on the scrim or
// Escape dismisses it.
class BottomSheet : public ModalOverlay {
    Q_OBJECT
public:
    static constexpr int maxWidth = 640;

    // The sheet takes `content`.
    BottomSheet(QWidget* anchor, QWidget* content);

    QWidget* content() const { return _content; }
    void setMaxHeightFraction(double fraction);
    // The sheet takes `fraction` (0.1 to 1) of the window's height, its
    // content scrolling or leaving room below; none goes back to the
    // content's height under the cap.
    void setHeightFraction(std::optional<double> fraction);
    std::optional<double> heightFraction() const { return _heightFraction; }
    // With a height fraction: dragging the sheet changes its share of the
    // window's height between MINIMUM and MAXIMUM; a drag down past MINIMUM
    // by a third of that height dismisses it.
    void setDragRange(double minimum, double maximum);

    // Shows `content` in a sheet over the window of `anchor`; completes with
    // the value the content ends the sheet with (ModalOverlay::finish on the
    // sheet), none when dismissed. A height fraction sizes the sheet as
    // setHeightFraction does.
    static QCoro::Task<QVariant> present(QWidget* anchor, QWidget* content,
                                         std::optional<double> heightFraction = std::nullopt);

    QRect panelRect() const override;

protected:
    // The content's focus proxy (a picker's current row) unless the sheet
    // has one of its own.
    QWidget* initialFocus() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void layoutPanel() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect restingRect() const;
    // The content's layout when its height follows its width, else none.
    const QLayout* heightForWidthLayout() const;
    int contentHeight(int width) const;
    void holdContentHeight();

    QWidget* _content;
    QScrollArea* _scroll;
    double _maxHeightFraction = 9.0 / 16.0;
    std::optional<double> _heightFraction;
    std::optional<int> _dragStartY;
    std::optional<std::pair<double, double>> _dragRange;
    double _dragStartFraction = 0;
    int _dragOffset = 0;
};

} // namespace orbvane
