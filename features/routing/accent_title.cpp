/*
 * Measures and paints a title in the same bold theme font, looked up again at each call, while the
 * label itself keeps the uncut text.
 */
#include "features/routing/accent_title.h"

#include "theme/theme_scope.h"

#include <QPainter>
#include <QStyle>

namespace orbvane {

AccentTitle::AccentTitle(const QString& text, TextRole role, bool russianAccent, QWidget* parent)
    : QLabel(text, parent), _role(role), _russianAccent(russianAccent)
{
    // The layout may set any width regardless of the hint, but the height stays at the hint's.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QFont AccentTitle::titleFont() const
{
    QFont font = ThemeScope::of(this).font(_role);
    font.setWeight(QFont::Bold);
    return font;
}

// Measures with the bold title font that paintEvent uses, not the label's own font.
QSize AccentTitle::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(text()) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize AccentTitle::minimumSizeHint() const
{
    // A zero width lets the title shrink below its text, which paintEvent then cuts.
    return {0, sizeHint().height()};
}

void AccentTitle::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    const AppTheme& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.setFont(titleFont());
    painter.setPen(_russianAccent ? theme.russianAccent() : theme.colors().primary);
    const QRect box = contentsRect();
    const QString shown = QFontMetrics(titleFont()).elidedText(text(), Qt::ElideRight, box.width());
    // Mirrors the left alignment to the right in a right-to-left layout.
    painter.drawText(box, int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)), shown);
}

} // namespace orbvane
