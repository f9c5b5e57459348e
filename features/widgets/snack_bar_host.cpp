/*
 * Lays a message bar over the lower edge of its host and takes it away again. showMessage() fills
 * in the content, places the bar and starts the timeout; the timeout and the action button both
 * end in hideMessage(). The bar is not in a layout of the host, so an event filter on the host
 * repositions it on resize. Text and background colours are taken from the theme separately, the
 * first through the label's palette, the second at each paint.
 */
#include "features/widgets/snack_bar_host.h"

#include "core/util/timer_source.h"
#include "features/widgets/app_button.h"
#include "theme/theme_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace orbvane {
namespace {

constexpr int kSnackMargin = 16;
constexpr int kSnackMaxWidth = 600;

} // namespace

SnackBarHost::SnackBarHost(QWidget& host, TimerSource& timers)
    : QWidget(&host), _timers(timers), _text(new QLabel(this)), _action(new AppButton(AppButton::Kind::Text, {}))
{
    setObjectName(QStringLiteral("snackBar"));
    // An explicit hide keeps the bar from appearing along with the host when that is first shown.
    hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 8, 6);
    layout->setSpacing(8);
    _text->setObjectName(QStringLiteral("snackBarText"));
    // Messages are shown literally, even if they contain something that looks like markup.
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setFont(ThemeScope::of(this).font(TextRole::BodyMedium));
    _text->setMinimumHeight(36);
    layout->addWidget(_text, 1);
    _action->setObjectName(QStringLiteral("snackBarAction"));
    _action->setOnInverseSurface(true);
    layout->addWidget(_action);
    connect(_action, &AppButton::clicked, this, [this] {
        // Taken out first because hideMessage() clears _onAction. The action runs last, so a
        // message it shows itself is not hidden again.
        const std::function<void()> action = std::move(_onAction);
        hideMessage();
        if (action) {
            action();
        }
    });
    host.installEventFilter(this);
}

SnackBarHost::~SnackBarHost() = default;

void SnackBarHost::showMessage(const QString& message, const QString& actionLabel, std::function<void()> action)
{
    _text->setText(message);
    _action->setText(actionLabel);
    _action->setVisible(!actionLabel.isEmpty());
    _onAction = std::move(action);
    applyTextColour();
    // Needed on every showing, since the event filter ignores resizes while the bar is hidden.
    place();
    show();
    raise();
    _timeout = _timers.oneShot(displayMs, [this] { hideMessage(); });
}

// The colours are the inverse of the page's, so the message stands out on
// either brightness.
void SnackBarHost::applyTextColour()
{
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, ThemeScope::of(this).colors().inverseOnSurface);
    _text->setPalette(palette);
}

void SnackBarHost::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // This changes the label's palette, not the bar's own, so it does not bring the event back
        // here.
        applyTextColour();
    }
}

void SnackBarHost::hideMessage()
{
    _timeout.reset();
    _onAction = nullptr;
    _text->clear();
    hide();
}

QString SnackBarHost::currentMessage() const
{
    // isHidden() rather than isVisible(): a message still counts as current while the host itself
    // is not on screen.
    return isHidden() ? QString() : _text->text();
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !isHidden()) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void SnackBarHost::place()
{
    const QWidget* host = parentWidget();
    // A host 400 wide gives a bar of 368, one 1000 wide a bar of 600 starting at x = 200.
    const int width = std::min(host->width() - 2 * kSnackMargin, kSnackMaxWidth);
    // Wrapped text makes the height depend on the width; the size hint serves when the layout
    // gives no such height.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((host->width() - width) / 2, host->height() - height - kSnackMargin, width, height);
}

void SnackBarHost::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(body, colors.inverseSurface);
}

} // namespace orbvane
