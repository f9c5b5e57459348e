#include "features/widgets/tv_key.h"

#include "features/widgets/button_keys.h"
#include "theme/theme_scope.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace orbvane {
namespace {

// A key's label is larger than the body text: it is read from across the
// room.
constexpr double keyLabelRatio = 18.0 / 14.0;

} // namespace

TvKey::TvKey(const QString& label, bool wide, QWidget* parent) : QAbstractButton(parent), _wide(wide)
{
    setText(label);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

QSize TvKey::sizeHint() const
{
    return {_wide ? 96 : 48, 46};
}

void TvKey::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    const ColorScheme& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPainterPath key;
    key.addRoundedRect(body, 8, 8);
    // The focused key is the one a remote acts on: it takes the primary
    // colour, so it is seen from across the room.
    const bool focused = hasFocus();
    painter.fillPath(key, focused ? colors.primary : colors.surfaceContainerHighest);
    if (isDown() || underMouse()) {
        QColor layer = focused ? colors.onPrimary : colors.onSurface;
        layer.setAlphaF(isDown() ? 0.12F : 0.08F);
        painter.fillPath(key, layer);
    }
    painter.setFont(theme.scaledFont(keyLabelRatio));
    painter.setPen(focused ? colors.onPrimary : colors.onSurface);
    painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void TvKey::keyPressEvent(QKeyEvent* event)
{
    // The remote's OK key presses a key as Return does.
    if (event->key() == Qt::Key_Select) {
        click();
        return;
    }
    if (!handleButtonKey(*this, event))
        QAbstractButton::keyPressEvent(event);
}

} // namespace orbvane
