/*
 * Shows a payload as a QR code on a modal card, with a caption above it and a Done button that
 * finishes the overlay. The payload is turned into UTF-8 and encoded while the dialog is
 * constructed; if that fails, the code view shows the reason in its place. showQrDialog wraps
 * opening and waiting into one task.
 */
#include "features/widgets/qr_dialog.h"

#include "features/widgets/app_button.h"
#include "features/widgets/dialog_card.h"
#include "features/widgets/qr_code_view.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QBoxLayout>
#include <QLabel>

namespace orbvane {
namespace {

constexpr int kQrMargin = 24;

} // namespace

QrDialog::QrDialog(QWidget* anchor, const QString& payload, const QString& caption, const QString& title,
                   const AppLocalizations& l10n)
    : ModalOverlay(anchor), _card(new DialogCard(title, this)), _code(new QrCodeView(payload.toUtf8())),
      _done(new AppButton(AppButton::Kind::Text, l10n.familyDone()))
{
    setObjectName(QStringLiteral("qrDialog"));
    auto* captionLabel = new QLabel(caption, _card);
    captionLabel->setObjectName(QStringLiteral("qrCaption"));
    captionLabel->setTextFormat(Qt::PlainText);
    captionLabel->setWordWrap(true);
    captionLabel->setAlignment(Qt::AlignCenter);
    captionLabel->setFont(ThemeScope::of(this).font(TextRole::BodySmall));
    captionLabel->setForegroundRole(QPalette::PlaceholderText);
    // A hidden label takes no room in the layout, so an empty caption leaves no blank line.
    captionLabel->setVisible(!caption.isEmpty());
    _card->contentLayout()->addWidget(captionLabel);
    _card->contentLayout()->addWidget(_code, 0, Qt::AlignHCenter);
    _done->setObjectName(QStringLiteral("qrDone"));
    _card->addButton(_done);
    connect(_done, &AppButton::clicked, this, [this] { finish(); });
    setFocusProxy(_done);
}

QRect QrDialog::panelRect() const
{
    return _card->geometry();
}

void QrDialog::layoutPanel()
{
    const QSize hint = _card->sizeHint();
    // The margin wins over the minimum of 320: in an overlay 360 wide the card gets 360 - 48 =
    // 312.
    const int width = std::min(std::max(hint.width(), 320), this->width() - 2 * kQrMargin);
    // Wrapped text makes the height depend on the width, so it is asked for the width just
    // settled.
    const int height = std::min(_card->hasHeightForWidth() ? _card->heightForWidth(width) : hint.height(),
                                this->height() - 2 * kQrMargin);
    QRect panel(0, 0, width, height);
    panel.moveCenter(rect().center());
    // Until the entry is complete the card sits below its place: 12 px at a progress of 0.5, none
    // at 1.
    panel.translate(0, qRound((1 - entryProgress()) * 24));
    _card->setGeometry(panel);
}

QCoro::Task<> showQrDialog(QWidget* anchor, const QString& payload, const QString& caption, const QString& title,
                           const AppLocalizations& l10n)
{
    // l10n is read only in the constructor, so it need not outlive this call.
    return ModalOverlay::openUntilClosed(new QrDialog(anchor, payload, caption, title, l10n));
}

} // namespace orbvane
