/*
 * Turns a title, a subtitle and leading and trailing parts into one row widget that can be
 * clicked. Setters for what the row shows write into a single content struct and end in
 * contentChanged(), while the tappable and selected flags only need a repaint. heightForWidth(),
 * the trailing control's place and the painting all start from partsAt(), which measures afresh
 * with the current theme, so they agree for a given width. Mouse and keyboard input both end in
 * clicked().
 */
#include "features/widgets/list_tile.h"

#include "features/widgets/kit_accessibility.h"
#include "features/widgets/pointer_hover.h"
#include "theme/theme_scope.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace orbvane {
namespace {

// The text width a tile asks for before a layout gives it its width.
constexpr int kNaturalTextWidth = 240;
// The floor for the text in both size hints: a title 20 pixels wide still asks for 64, while one
// of 500 is held to 240 in sizeHint().
constexpr int kMinimumTextWidth = 64;

} // namespace

ListTile::ListTile(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    KitAccessibility::install();
    _content.title = title;
    _content.subtitle = subtitle;
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The height follows from the width through heightForWidth(), so a narrower tile grows taller
    // as its text wraps.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
}

void ListTile::setTitle(const QString& title)
{
    _content.title = title;
    setAccessibleName(title);
    contentChanged();
}

void ListTile::setTitleIsName(bool isName)
{
    _content.titleIsName = isName;
    contentChanged();
}

void ListTile::setSubtitle(const QString& subtitle)
{
    _content.subtitle = subtitle;
    setAccessibleDescription(subtitle);
    contentChanged();
}

void ListTile::setLeadingIcon(const QIcon& icon)
{
    _content.leadingIcon = icon.isNull() ? QVariant() : QVariant::fromValue(icon);
    contentChanged();
}

void ListTile::setLeadingAccent(bool accent)
{
    _content.leadingAccent = accent;
    contentChanged();
}

void ListTile::setLeadingRole(QColor ColorScheme::*role)
{
    _content.leadingRole = role;
    contentChanged();
}

void ListTile::setLeadingImage(const QImage& image)
{
    // Set even for a null image, so the 40-pixel slot is reserved before the picture exists. While
    // it is set, parts() prefers the picture to a leading icon.
    _content.hasThumbnail = true;
    _content.thumbnail = image;
    contentChanged();
}

void ListTile::setTrailing(QWidget* trailing)
{
    // The tile owns its trailing control: the old one is destroyed here, and a null argument just
    // leaves the tile without one.
    delete _trailing;
    _trailing = trailing;
    if (_trailing != nullptr) {
        _trailing->setParent(this);
        // Qt hides a widget when its parent changes, so it has to be shown again.
        _trailing->show();
    }
    contentChanged();
}

void ListTile::setTrailingText(const QString& text)
{
    _content.trailingText = text;
    contentChanged();
}

void ListTile::setTrailingIcon(const QIcon& icon)
{
    _content.trailingIcon = icon.isNull() ? QVariant() : QVariant::fromValue(icon);
    contentChanged();
}

void ListTile::setTappable(bool tappable)
{
    _tappable = tappable;
    // ListTileAccessible reads the focus policy to decide whether to offer its press action, so
    // NoFocus withdraws that action as well as the Tab stop.
    setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ListTile::setSelected(bool selected)
{
    _selected = selected;
    update();
}

QSize ListTile::trailingSize() const
{
    // The invalid size for "no control" matters: parts() tests isValid() and only then falls back
    // to the trailing icon or text.
    return _trailing != nullptr ? _trailing->sizeHint().expandedTo(_trailing->minimumSize()) : QSize();
}

ListTileParts ListTile::partsAt(int width) const
{
    const ListTilePainter painter(ThemeScope::of(this));
    return painter.parts(_content, width, ListTilePainter::TextFlow::Wrap, trailingSize());
}

ListTileGeometry ListTile::tileGeometry() const
{
    return ListTileGeometry::compute(rect(), partsAt(width()), layoutDirection());
}

int ListTile::heightForWidth(int width) const
{
    return ListTileGeometry::heightFor(partsAt(width));
}

QSize ListTile::sizeHint() const
{
    const QFontMetrics metrics(ListTilePainter(ThemeScope::of(this)).titleFont());
    const int text = std::min(kNaturalTextWidth, metrics.horizontalAdvance(_content.title));
    // Only the leading and trailing sizes of these parts count here, with trailing text capped at
    // 240 / 3 = 80. A 100-pixel title with an icon and nothing trailing gives 2 * 16 + 40 + 100 =
    // 172.
    const int width = ListTileGeometry::widthFor(std::max(text, kMinimumTextWidth), partsAt(kNaturalTextWidth));
    return {width, heightForWidth(width)};
}

QSize ListTile::minimumSizeHint() const
{
    const int width = ListTileGeometry::widthFor(kMinimumTextWidth, partsAt(kNaturalTextWidth));
    return {width, ListTileGeometry::minimumHeight(!_content.subtitle.isEmpty())};
}

void ListTile::contentChanged()
{
    updateGeometry();
    // A new text or icon can move the trailing rect without changing the tile's size. No
    // resizeEvent() follows then, so the control is placed here too.
    if (_trailing != nullptr)
        _trailing->setGeometry(tileGeometry().trailing);
    update();
}

void ListTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ListTilePainter tiles(ThemeScope::of(this));
    ListTileContent content = _content;
    content.enabled = isEnabled();
    ListTileState state;
    state.interactive = _tappable;
    // Asked at each paint instead of kept in a flag, so the enter, leave and wheel handlers need
    // only cause a repaint.
    state.hovered = pointerIsOver(*this);
    state.pressed = _pressed;
    state.focused = hasFocus();
    state.selected = _selected;
    tiles.paint(painter, tileGeometry(), content, state, layoutDirection(), ListTilePainter::TextFlow::Wrap);
}

void ListTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_trailing != nullptr)
        _trailing->setGeometry(tileGeometry().trailing);
}

void ListTile::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        contentChanged();
}

void ListTile::mousePressEvent(QMouseEvent* event)
{
    if (!_tappable || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Not passing the press on keeps it accepted, so Qt sends the release here even when the
    // pointer has left the tile.
    _pressed = true;
    update();
}

void ListTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (!_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared before clicked() goes out, so a slot that runs its own event loop, such as a modal
    // dialog, does not leave the tile drawn as pressed.
    _pressed = false;
    update();
    // Letting go outside the tile cancels the tap.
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

void ListTile::wheelEvent(QWheelEvent* event)
{
    // The wheel scrolls the list under the pointer once this tile passed
    // the event on: draw again after that, without the hover tint that no
    // longer applies.
    QWidget::wheelEvent(event);
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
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
