/*
 * Draws a pill-shaped search box around a frameless line edit and a clear button. The line edit
 * holds the text and the focus; its textChanged drives both the button's visibility and this
 * widget's own signal, so typing, setText() and clear() take the same path. placeContent() keeps
 * the layout off the icon that paintEvent() draws, and the event filter repaints the box when the
 * line's focus changes.
 */
#include "features/widgets/app_search_field.h"

#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/icon_painter.h"
#include "theme/theme_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace orbvane {
namespace {

constexpr int kSearchFieldHeight = 48;
constexpr int kSearchIconSize = 24;
constexpr int kSearchSidePadding = 16;
constexpr int kSearchIconGap = 12;

} // namespace

AppSearchField::AppSearchField(const QString& hint, const QString& clearLabel, QWidget* parent)
    : QWidget(parent), _edit(new QLineEdit(this)),
      _clear(new AppIconButton(AppIcons::icon(AppIcons::Name::Close), clearLabel, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kSearchFieldHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    _edit->setFrame(false);
    _edit->setFont(ThemeScope::of(this).font(TextRole::BodyLarge));
    _edit->setPlaceholderText(hint);
    QPalette palette = _edit->palette();
    // The line would otherwise fill its own background over the pill.
    palette.setColor(QPalette::Base, Qt::transparent);
    _edit->setPalette(palette);
    _edit->installEventFilter(this);
    layout->addWidget(_edit, 1);
    _clear->setObjectName(QStringLiteral("searchClear"));
    _clear->hide();
    layout->addWidget(_clear, 0, Qt::AlignVCenter);
    // A compound control: the field takes Tab and hands the focus to its
    // line, so a reordering of the focus chain moves both together (see
    // the text field).
    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(_edit);
    setAccessibleLabel(hint);
    connect(_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The button is updated before the signal goes out, so listeners find it already matching
        // the text.
        _clear->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    connect(_edit, &QLineEdit::returnPressed, this, [this] { emit submitted(_edit->text()); });
    connect(_clear, &AppIconButton::clicked, this, &AppSearchField::clear);
    placeContent();
}

QString AppSearchField::text() const
{
    return _edit->text();
}

void AppSearchField::setText(const QString& text)
{
    _edit->setText(text);
}

void AppSearchField::clear()
{
    // Runs the textChanged handler, which hides the button, before the focus is set. A call from
    // code moves the focus to the line too.
    _edit->clear();
    // The clear button hid itself under the keyboard: it goes back to the box.
    _edit->setFocus(Qt::OtherFocusReason);
}

// The focus lands on the inner line, so it needs the name as well as the box.
void AppSearchField::setAccessibleLabel(const QString& label)
{
    setAccessibleName(label);
    _edit->setAccessibleName(label);
}

QSize AppSearchField::sizeHint() const
{
    return {320, kSearchFieldHeight};
}

// The query starts after the search icon; the clear button sits 4 from the
// trailing edge.
void AppSearchField::placeContent()
{
    // Leading is 16 + 24 + 12 = 52. Contents margins are plain left and right and do not mirror
    // with the direction, so they are swapped by hand below.
    const int leading = kSearchSidePadding + kSearchIconSize + kSearchIconGap;
    const int trailing = 4;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    layout()->setContentsMargins(rtl ? trailing : leading, 4, rtl ? leading : trailing, 4);
}

void AppSearchField::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At a height of 48 the body is 47 high and the radius 23.5, which rounds the ends to half
    // circles.
    const double radius = body.height() / 2;
    QPainterPath pill;
    pill.addRoundedRect(body, radius, radius);
    painter.fillPath(pill, isEnabled() ? colors.surfaceContainerHigh : withAlpha(colors.onSurface, 0.12));
    // The line is asked because it is the focus proxy. The ring is inset by 1, so its pen of width
    // 2 stays inside the widget.
    if (_edit->hasFocus()) {
        painter.setPen(QPen(colors.primary, 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    // Placed for left to right and mirrored within the box: at 320 wide, x 16 becomes 280.
    const QRect icon(kSearchSidePadding, (height() - kSearchIconSize) / 2, kSearchIconSize, kSearchIconSize);
    IconPainter::paint(painter, AppIcons::icon(AppIcons::Name::Search),
                       QStyle::visualRect(layoutDirection(), rect(), icon),
                       isEnabled() ? colors.onSurfaceVariant : withAlpha(colors.onSurface, 0.38));
}

void AppSearchField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Painting reads the direction each time, but the margins are stored and must be set again.
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeContent();
    }
}

bool AppSearchField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orbvane
