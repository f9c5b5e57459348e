#pragma once

#include <QColor>
#include <QIcon>
#include <QRect>

class QPainter;

namespace orbvane {

// Draws single-colour icons in a colour of the theme: the icon's shape is
// taken as a mask, so one icon serves every state and both brightnesses.
class IconPainter {
public:
    static void paint(QPainter& painter, const QIcon& icon, const QRect& rect, const QColor& color);
};

} // namespace orbvane
