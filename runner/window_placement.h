#pragma once

#include <QRect>
#include <QString>

#include <optional>

namespace orbvane {

// Where the main window stood when it was last hidden or closed, as the
// runner's settings keep it ("x,y,width,height" in the screen's logical
// pixels: the frame's top-left corner, as QWidget::pos() has it, and the
// content's size), and where it goes at the next start.
class WindowPlacement {
public:
    static QString toText(const QRect& geometry);
    // None for a text that is not four whole numbers with a positive size.
    static std::optional<QRect> fromText(const QString& text);
    // `saved` moved and shrunk to lie within `available` (the screen's area
    // without panels), no smaller than `minimum` where the screen has room.
    static QRect clampedTo(const QRect& saved, const QRect& available, const QSize& minimum);
};

} // namespace orbvane
