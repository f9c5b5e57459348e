#include "features/widgets/list_tile.h"

#include "features/widgets/focus_ring.h"
#include "features/widgets/icon_painter.h"
#include "features/widgets/kit_accessibility.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int iconSize = 24;
constexpr int sidePadding = 16;
constexpr int kTileIconGap = 16;

} // namespace

ListTile::ListTile(const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), _layout(new QHBoxLayout(this)), _title(new QLabel(title, this)),
      _subtitle(new QLabel(subtitle, this))
{
    KitAccessibility::install();
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _layout->setContentsMargins(sidePadding, 8, sidePadding - 8, 8);
    _layout->setSpacing(kTileIconGap);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const AppTheme& theme = ThemeScope::of(this);
    _title->setObjectName(QStringLiteral("tileTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setWordWrap(true);
    _title->setFont(theme.font(TextRole::BodyLarge));
    _subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    _subtitle->setTextFormat(Qt::PlainText);
    _subtitle->setWordWrap(true);
    _subtitle->setFont(theme.font(TextRole::BodyMedium));
    _subtitle->setForegroundRole(QPalette::PlaceholderText);
    _subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    _layout->addLayout(texts, 1);
    setAccessibleName(title);
}

void ListTile::setTitle(const QString& title)
{
    _title->setText(title);
    setAccessibleName(title);
}

QString ListTile::title() const
{
    return _title->text();
}

void ListTile::setSubtitle(const QString& subtitle)
{
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
    updateGeometry();
}

QString ListTile::subtitle() const
{
    return _subtitle->text();
}

void ListTile::setLeadingIcon(const QIcon& icon)
{
    _icon = icon;
    _layout->setContentsMargins(_icon.isNull() ? sidePadding : sidePadding + iconSize + kTileIconGap, 8,
                                sidePadding - 8, 8);
    update();
}

void ListTile::setTrailing(QWidget* trailing)
{
    delete _trailing;
    _trailing = trailing;
    if (_trailing != nullptr) {
        _layout->addWidget(_trailing, 0, Qt::AlignVCenter);
    }
}

void ListTile::setTappable(bool tappable)
{
    _tappable = tappable;
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize ListTile::minimumSizeHint() const
{
    QSize hint = QWidget::minimumSizeHint();
    hint.setHeight(std::max(hint.height(), _subtitle->isHidden() ? 56 : 72));
    return hint;
}

void ListTile::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    const ColorScheme& colors = theme.colors();
    QPainter painter(this);
    if (_tappable && isEnabled() && (underMouse() || _pressed || hasFocus())) {
        QColor layer = colors.onSurface;
        layer.setAlphaF(_pressed ? 0.12F : (hasFocus() ? 0.10F : 0.08F));
        painter.fillRect(rect(), layer);
    }
    if (_tappable && hasFocus()) {
        FocusRing::paint(painter, rect(), 0, theme);
    }
    if (!_icon.isNull()) {
        const QRect logical(sidePadding, (height() - iconSize) / 2, iconSize, iconSize);
        QColor color = colors.onSurfaceVariant;
        if (!isEnabled()) {
            color.setAlphaF(0.38F);
        }
        IconPainter::paint(painter, _icon, QStyle::visualRect(layoutDirection(), rect(), logical), color);
    }
}

void ListTile::mousePressEvent(QMouseEvent* event)
{
    if (!_tappable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _pressed = true;
    update();
}

void ListTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    _pressed = false;
    update();
    if (rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void ListTile::keyPressEvent(QKeyEvent* event)
{
    const bool activate =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (_tappable && activate) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ListTile::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    update();
}

void ListTile::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    update();
}

} // namespace orbvane
