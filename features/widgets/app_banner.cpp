/*
 * Lays out and paints a notice: a wrapped label and a row of buttons sit in layouts, while the
 * rounded background and the icon are painted directly. As the icon is no child widget,
 * placeContent() keeps its room free through the layout margins, so it and paintEvent() must agree
 * on the constants and the mirroring. Adding an action or changing the layout direction sets the
 * margins again; a palette or parent change recolours the text.
 */
#include "features/widgets/app_banner.h"

#include "features/widgets/app_button.h"
#include "features/widgets/icon_painter.h"
#include "theme/theme_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kBannerIconSize = 24;
constexpr int kBannerPadding = 16;
constexpr int kBannerIconGap = 16;

} // namespace

AppBanner::AppBanner(const QIcon& icon, const QString& text, QWidget* parent)
    : QWidget(parent), _icon(icon), _text(new QLabel(text, this)), _buttons(new QHBoxLayout)
{
    setObjectName(QStringLiteral("appBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    _text->setObjectName(QStringLiteral("bannerText"));
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setFont(ThemeScope::of(this).font(TextRole::BodyMedium));
    // A single line of text gets the icon's height, so the label's vertical centring lines it up
    // with the icon.
    _text->setMinimumHeight(kBannerIconSize);
    layout->addWidget(_text);
    _buttons->setSpacing(8);
    _buttons->addStretch(1);
    layout->addLayout(_buttons);
    setAccessibleName(text);
    applyTextColor();
    placeContent();
}

void AppBanner::setText(const QString& text)
{
    _text->setText(text);
    setAccessibleName(text);
}

QString AppBanner::text() const
{
    return _text->text();
}

QAbstractButton* AppBanner::addAction(const QString& label, std::function<void()> action)
{
    if (_actions.size() >= maxActions) {
        return nullptr;
    }
    auto* button = new AppButton(AppButton::Kind::Text, label, this);
    button->setAccessibleName(label);
    button->setContentRole(&ColorScheme::onSecondaryContainer);
    // Numbered before the append, so the first button is bannerAction0 and the second
    // bannerAction1.
    button->setObjectName(QStringLiteral("bannerAction%1").arg(_actions.size()));
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // Calling an empty std::function throws, so a button given no action does nothing when
        // pressed.
        if (action) {
            action();
        }
    });
    _buttons->addWidget(button);
    _actions.append(button);
    placeContent();
    return button;
}

// The text starts after the icon; the buttons come nearer the trailing
// edge, whose kBannerPadding they carry inside.
void AppBanner::placeContent()
{
    // 16 + 24 + 16 = 56 pixels, which clears the icon painted from 16 to 40.
    const int leading = kBannerPadding + kBannerIconSize + kBannerIconGap;
    const int trailing = _actions.isEmpty() ? kBannerPadding : 8;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Layout margins are physical left and right and are not mirrored by Qt, so right to left
    // swaps them by hand.
    layout()->setContentsMargins(rtl ? trailing : leading, kBannerPadding, rtl ? leading : trailing,
                                 _actions.isEmpty() ? kBannerPadding : 8);
    updateGeometry();
}

// A narrower banner wraps its text onto more lines and needs more height; the layout's total
// already includes the margins and the button row.
int AppBanner::heightForWidth(int width) const
{
    return layout()->totalHeightForWidth(width);
}

// The text takes the container's text colour; a theme change sets the
// palette again.
void AppBanner::applyTextColor()
{
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, ThemeScope::of(this).colors().onSecondaryContainer);
    // Set on the label and not on the banner, so this does not send the banner another
    // PaletteChange and start changeEvent() over.
    _text->setPalette(palette);
}

void AppBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyTextColor();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        placeContent();
    }
}

void AppBanner::paintEvent(QPaintEvent*)
{
    const ColorScheme& colors = ThemeScope::of(this).colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(rect()), AppTheme::cardRadius, AppTheme::cardRadius);
    painter.fillPath(body, colors.secondaryContainer);
    const QRect icon(kBannerPadding, kBannerPadding, kBannerIconSize, kBannerIconSize);
    IconPainter::paint(painter, _icon, QStyle::visualRect(layoutDirection(), rect(), icon),
                       colors.onSecondaryContainer);
}

} // namespace orbvane
