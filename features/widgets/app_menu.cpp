/*
 * Paints a whole pop-up menu itself, panel and rows, without QMenu's own painting. Each row added
 * here is a QAction owned by the menu, with its destructive flag kept as a property of the action;
 * paintEvent() walks the actions, taking their places from actionGeometry() and their colours from
 * the theme. applyTheme() runs again at each showing, and popupAt() also needs it before it can
 * ask for the menu's size.
 */
#include "features/widgets/app_menu.h"

#include "features/widgets/icon_painter.h"
#include "features/widgets/menu_item_style.h"
#include "theme/theme_scope.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace orbvane {
namespace {

const char* const kMenuDestructiveProperty = "orbvaneDestructive";
constexpr double kMenuPanelRadius = 4;

} // namespace

AppMenu::AppMenu(QWidget* parent) : QMenu(parent), _style(new MenuItemStyle)
{
    setObjectName(QStringLiteral("appMenu"));
    // setStyle() takes no ownership, so the menu is made the style's parent.
    _style->setParent(this);
    setStyle(_style);
    // The rounded corners show what is under the menu.
    setAttribute(Qt::WA_TranslucentBackground);
    // A frame or shadow from the window system would follow the rectangular window, not the
    // rounded panel.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    applyTheme();
}

AppMenu::~AppMenu()
{
    // The style goes with the menu's children; the menu must not paint
    // with it after that.
    setStyle(nullptr);
}

QAction* AppMenu::addAction(const QString& text, const QIcon& icon, std::function<void()> callback, ItemOptions options)
{
    auto* action = new QAction(icon, text, this);
    action->setEnabled(options.enabled);
    action->setProperty(kMenuDestructiveProperty, options.destructive);
    connect(action, &QAction::triggered, this, [callback = std::move(callback)] {
        if (callback) {
            callback();
        }
    });
    QMenu::addAction(action);
    return action;
}

bool AppMenu::isDestructive(const QAction* action)
{
    // An action without the property, such as one added through QMenu's own overloads, reads as
    // false.
    return action != nullptr && action->property(kMenuDestructiveProperty).toBool();
}

// The theme can change between two openings; the font sets the rows'
// widths, the direction the side they start from.
void AppMenu::applyTheme()
{
    setFont(ThemeScope::of(this).font(TextRole::BodyLarge));
    // A pop-up is a window of its own and does not inherit its parent's direction, so it is
    // copied.
    if (parentWidget() != nullptr) {
        setLayoutDirection(parentWidget()->layoutDirection());
    }
}

void AppMenu::showEvent(QShowEvent* event)
{
    applyTheme();
    QMenu::showEvent(event);
}

void AppMenu::popupAt(const QPoint& globalPos)
{
    // Comes first because the direction picks the corner and the font affects sizeHint(). Right to
    // left, a point at x 500 and a menu 200 wide open at 300.
    applyTheme();
    QPoint at = globalPos;
    // Right to left, the point is the menu's top right corner.
    if (layoutDirection() == Qt::RightToLeft) {
        at.rx() -= sizeHint().width();
    }
    popup(at);
}

void AppMenu::popupUnder(const QWidget& anchor)
{
    // The anchor's direction picks the corner, but popupAt() opens by the menu's own, taken from
    // its parent, so the two should match.
    const bool rtl = anchor.layoutDirection() == Qt::RightToLeft;
    popupAt(anchor.mapToGlobal(rtl ? QPoint(anchor.width(), anchor.height()) : QPoint(0, anchor.height())));
}

void AppMenu::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    const ColorScheme& colors = theme.colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), kMenuPanelRadius, kMenuPanelRadius);
    painter.fillPath(panel, colors.surfaceContainer);
    painter.setPen(QPen(colors.outlineVariant, 1));
    // Half a pixel in, the line of width 1 covers whole pixels and stays inside the window.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kMenuPanelRadius, kMenuPanelRadius);

    const QFontMetrics metrics(font());
    painter.setFont(font());
    for (QAction* action : actions()) {
        if (!action->isVisible()) {
            continue;
        }
        const QRect row = actionGeometry(action);
        if (action->isSeparator()) {
            const int y = row.center().y();
            painter.fillRect(QRect(row.left(), y, row.width(), AppTheme::dividerThickness), theme.dividerColor());
            continue;
        }
        const bool enabled = action->isEnabled();
        QColor label = isDestructive(action) ? colors.error : colors.onSurface;
        QColor icon = isDestructive(action) ? colors.error : colors.onSurfaceVariant;
        // Comes after the destructive colours, so a disabled delete row fades like any other.
        if (!enabled) {
            label = withAlpha(colors.onSurface, 0.38);
            icon = label;
        }
        if (enabled && action == activeAction()) {
            painter.fillRect(row, withAlpha(label, 0.10));
        }
        const auto place = [&](const QRect& logical) {
            // Places are given left to right from the row's corner, then mirrored inside the row:
            // in a row 200 wide, x 12 with width 24 becomes 164.
            return QStyle::visualRect(layoutDirection(), row, logical.translated(row.topLeft()));
        };
        constexpr int pad = MenuItemStyle::padding;
        constexpr int iconSize = MenuItemStyle::iconSize;
        if (!action->icon().isNull()) {
            IconPainter::paint(painter, action->icon(),
                               place(QRect(pad, (row.height() - iconSize) / 2, iconSize, iconSize)), icon);
        }
        // The icon's column is kept even for a row without an icon, so the labels line up; a row
        // too narrow gets a text width of 0, not a negative one.
        const int textLeft = pad + iconSize + pad;
        const QRect text(textLeft, 0, std::max(0, row.width() - textLeft - pad), row.height());
        painter.setPen(label);
        painter.drawText(place(text),
                         static_cast<int>(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading)) |
                             Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextHideMnemonic,
                         metrics.elidedText(action->text(), Qt::ElideRight, text.width()));
    }
}

} // namespace orbvane
