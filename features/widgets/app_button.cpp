/*
 * Measures and draws a pill-shaped button whose look follows from its kind, enabled state,
 * destructive flag and an optional colour role. The colours are not stored: paintEvent() works
 * them out from the current theme at each repaint. sizeHint(), leadingRect() and paintEvent()
 * repeat the same padding and leading-space sums, so a change to one has to be made in the others.
 * While the button is busy, a child spinner is placed where the icon would go.
 */
#include "features/widgets/app_button.h"

#include "features/widgets/button_keys.h"
#include "features/widgets/circular_progress.h"
#include "features/widgets/focus_ring.h"
#include "features/widgets/icon_painter.h"
#include "theme/theme_scope.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace orbvane {
namespace {

constexpr int buttonHeight = 40;
constexpr int buttonIconSize = 18;
constexpr int kButtonIconGap = 8;
// Horizontal padding: 24 for the boxed kinds, 12 for the text kind; a
// leading icon takes 8 off the leading side.
int padding(AppButton::Kind kind)
{
    return kind == AppButton::Kind::Text ? 12 : 24;
}

// A kind without an outline has a transparent border; paintEvent() tests the alpha to decide
// whether to stroke one.
struct Colors {
    QColor fill;
    QColor content;
    QColor border;
};

Colors destructiveColorsFor(AppButton::Kind kind, const ColorScheme& c)
{
    switch (kind) {
    case AppButton::Kind::Filled:
        return {c.error, c.onError, Qt::transparent};
    case AppButton::Kind::Tonal:
        return {c.errorContainer, c.onErrorContainer, Qt::transparent};
    case AppButton::Kind::Outlined:
        return {Qt::transparent, c.error, c.error};
    case AppButton::Kind::Text:
        break;
    }
    return {Qt::transparent, c.error, Qt::transparent};
}

Colors colorsFor(AppButton::Kind kind, const ColorScheme& c, bool enabled, bool destructive)
{
    // Tested before the destructive flag, so a disabled button looks the same with or without it.
    if (!enabled) {
        const QColor disabledFill = kind == AppButton::Kind::Filled || kind == AppButton::Kind::Tonal
                                        ? withAlpha(c.onSurface, 0.12)
                                        : QColor(Qt::transparent);
        const QColor border = kind == AppButton::Kind::Outlined ? withAlpha(c.onSurface, 0.12) : Qt::transparent;
        return {disabledFill, withAlpha(c.onSurface, 0.38), border};
    }
    if (destructive)
        return destructiveColorsFor(kind, c);
    switch (kind) {
    case AppButton::Kind::Filled:
        return {c.primary, c.onPrimary, Qt::transparent};
    case AppButton::Kind::Tonal:
        return {c.secondaryContainer, c.onSecondaryContainer, Qt::transparent};
    case AppButton::Kind::Outlined:
        return {Qt::transparent, c.primary, c.outline};
    case AppButton::Kind::Text:
        break;
    }
    return {Qt::transparent, c.primary, Qt::transparent};
}

} // namespace

AppButton::AppButton(Kind kind, const QString& text, QWidget* parent) : AppButton(kind, QIcon(), text, parent) {}

AppButton::AppButton(Kind kind, const QIcon& icon, const QString& text, QWidget* parent)
    : QAbstractButton(parent), _kind(kind)
{
    setText(text);
    setIcon(icon);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AppButton::setOnInverseSurface(bool inverse)
{
    // Both setters write the same field, so passing false also drops a role given through
    // setContentRole().
    setContentRole(inverse ? &ColorScheme::inversePrimary : nullptr);
}

void AppButton::setContentRole(ContentRole role)
{
    _contentRole = role;
    update();
}

void AppButton::setDestructive(bool destructive)
{
    _destructive = destructive;
    update();
}

QColor AppButton::contentColor() const
{
    const ColorScheme& scheme = ThemeScope::of(this).colors();
    // Passes true for enabled whatever the button's state, so this is not the faded colour. A
    // role, when set, also wins over the destructive colour.
    return _contentRole ? scheme.*_contentRole : colorsFor(_kind, scheme, true, _destructive).content;
}

void AppButton::setBusy(bool busy)
{
    // A repeated true would otherwise make a second spinner and lose the pointer to the first.
    if (_busy == busy) {
        return;
    }
    _busy = busy;
    if (_busy) {
        _spinner = new CircularProgress(buttonIconSize, 2, this);
        placeSpinner();
        _spinner->show();
    } else {
        delete _spinner;
        _spinner = nullptr;
    }
    updateGeometry();
    update();
}

QFont AppButton::labelFont() const
{
    return ThemeScope::of(this).font(TextRole::LabelLarge);
}

QSize AppButton::sizeHint() const
{
    // A few pixels to spare: the label's measured advance can fall short of
    // what the painter draws with a synthesised weight.
    constexpr int spare = 4;
    const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text()) + spare;
    const int lead = hasLeading() ? buttonIconSize + kButtonIconGap : 0;
    // A filled button with an icon and a 60-pixel label asks for 48 + 26 + 64 = 138. A text button
    // with a 10-pixel label needs 24 + 14 = 38 and gets the minimum of 40.
    return {std::max(buttonHeight, 2 * padding(_kind) + lead + textWidth), buttonHeight};
}

// Buttons keep their whole label: a layout short of room squeezes other
// views first.
QSize AppButton::minimumSizeHint() const
{
    return sizeHint();
}

void AppButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = ThemeScope::of(this).colors();
    Colors colors = colorsFor(_kind, scheme, isEnabled(), _destructive);
    // The role replaces only the content colour; a disabled button keeps its faded one.
    if (_contentRole && isEnabled()) {
        colors.content = scheme.*_contentRole;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The half-pixel inset puts the 1-pixel border on pixel centres, so it stays sharp along
    // straight edges and is not clipped by the widget.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = body.height() / 2;
    QPainterPath pill;
    pill.addRoundedRect(body, radius, radius);
    painter.fillPath(pill, colors.fill);
    if (colors.border.alpha() > 0) {
        painter.setPen(QPen(colors.border, 1));
        painter.drawPath(pill);
    }
    // Shown with focus; the kit's gallery can show it without.
    const bool ring = FocusRing::isShown(*this);
    if (isEnabled()) {
        // One state layer at most is painted over the fill, and pressed wins over focus, focus
        // over hover.
        if (isDown()) {
            painter.fillPath(pill, withAlpha(colors.content, 0.12));
        } else if (underMouse() || ring) {
            painter.fillPath(pill, withAlpha(colors.content, ring ? 0.10 : 0.08));
        }
    }
    FocusRing::paint(painter, *this, QRectF(rect()), height() / 2.0);

    const QFontMetrics metrics(labelFont());
    const int lead = hasLeading() ? buttonIconSize + kButtonIconGap : 0;
    const QString label = metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - 2 * padding(_kind) - lead));
    const QRect leading = leadingRect();
    // As wide as the cut label and mirrored within the same rectangle as the icon, so right to
    // left puts the label to the left of the icon.
    const QRect textRect = QStyle::visualRect(
        layoutDirection(), rect(), QRect(leading.left() + lead, 0, metrics.horizontalAdvance(label), height()));
    if (_spinner != nullptr) {
        // The spinner is a child that paints itself, so it is only told the colour, which is known
        // here once state and role are settled.
        _spinner->setColorOverride(colors.content);
    } else if (!icon().isNull()) {
        IconPainter::paint(painter, icon(), QStyle::visualRect(layoutDirection(), rect(), leading), colors.content);
    }
    painter.setFont(labelFont());
    painter.setPen(colors.content);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, label);
}

// Where the icon or spinner goes, before mirroring: the content (icon and
// label) is centred.
QRect AppButton::leadingRect() const
{
    const QFontMetrics metrics(labelFont());
    const int lead = hasLeading() ? buttonIconSize + kButtonIconGap : 0;
    const int available = std::max(0, width() - 2 * padding(_kind) - lead);
    // In a filled button 120 wide with an icon, 120 - 48 - 26 = 46 pixels are left for the label.
    // A 100-pixel label is held to 46, so the content is 72 wide and starts at 24, right at the
    // padding; a 20-pixel label gives 46 and starts at 37.
    const int contentWidth = lead + std::min(available, metrics.horizontalAdvance(text()));
    return {(width() - contentWidth) / 2, (height() - buttonIconSize) / 2, buttonIconSize, buttonIconSize};
}

void AppButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // The content is centred, so a new width moves the leading spot and the spinner has to follow.
    placeSpinner();
}

void AppButton::placeSpinner()
{
    if (_spinner != nullptr) {
        _spinner->move(QStyle::visualRect(layoutDirection(), rect(), leadingRect()).topLeft());
    }
}

void AppButton::keyPressEvent(QKeyEvent* event)
{
    // The shared key handler sees the event first; the base class gets only what that handler
    // reports as not handled.
    if (!handleButtonKey(*this, event))
        QAbstractButton::keyPressEvent(event);
}

} // namespace orbvane
