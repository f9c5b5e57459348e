/*
 * Keeps Qt's application-wide tooltip palette and font in step with the theme of the widget about
 * to show a tooltip. The event filter restyles just before Qt's own tooltips appear, and show does
 * the same for explicit ones.
 */
#include "features/widgets/app_tool_tip.h"

#include "theme/theme_scope.h"

#include <QApplication>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace orbvane {

AppToolTip::AppToolTip(QWidget& host) : QObject(&host), _host(&host)
{
    setObjectName(QStringLiteral("appToolTip"));
    qApp->installEventFilter(this);
}

void AppToolTip::applyTheme(const QWidget& widget)
{
    const AppTheme& theme = ThemeScope::of(&widget);
    QToolTip::setPalette(theme.palette());
    QToolTip::setFont(theme.font(TextRole::BodySmall));
}

void AppToolTip::show(QWidget& widget, const QPoint& globalPos, const QString& text, const QRect& area)
{
    applyTheme(widget);
    QToolTip::showText(globalPos, text, &widget, area);
}

bool AppToolTip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && watched->isWidgetType() && _host) {
        auto* widget = static_cast<QWidget*>(watched);
        // The filter sees events from the whole application; isAncestorOf also stops at window
        // boundaries, so separate windows parented to the host are left out.
        if (widget == _host || _host->isAncestorOf(widget)) {
            applyTheme(*widget);
        }
    }
    // The widget goes on to show its tooltip with the palette set here.
    return QObject::eventFilter(watched, event);
}

} // namespace orbvane
