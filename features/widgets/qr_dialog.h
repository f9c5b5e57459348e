#pragma once

#include "features/widgets/modal_overlay.h"

namespace orbvane {

class AppButton;
class AppLocalizations;
class DialogCard;
class QrCodeView;

// A dialog that shows a QR code of a payload (a share link, a server's
// settings) for another device to scan: the title, a small centred
// caption, the code on a white box, and one focused Done button.
class QrDialog : public ModalOverlay {
    Q_OBJECT
public:
    QrDialog(QWidget* anchor, const QString& payload, const QString& caption, const QString& title,
             const AppLocalizations& l10n);

    QrCodeView* codeView() const { return _code; }
    AppButton* doneButton() const { return _done; }

    QRect panelRect() const override;

protected:
    void layoutPanel() override;

private:
    DialogCard* _card;
    QrCodeView* _code;
    AppButton* _done;
};

// Shows the QR dialog over the window of `anchor`; completes when it closes.
QCoro::Task<> showQrDialog(QWidget* anchor, const QString& payload, const QString& caption, const QString& title,
                           const AppLocalizations& l10n);

} // namespace orbvane
