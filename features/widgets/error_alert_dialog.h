#pragma once

#include "features/widgets/modal_overlay.h"

namespace orbvane {

class AppButton;
class DialogCard;

// A failure told in the error container's colours: the error icon over the
// centred text and one centred button that closes it. Escape and a tap
// beside it close it too.
class ErrorAlertDialog : public ModalOverlay {
    Q_OBJECT
public:
    ErrorAlertDialog(QWidget* anchor, const QString& message, const QString& action);

    AppButton* actionButton() const { return _action; }

    QRect panelRect() const override;

protected:
    void layoutPanel() override;

private:
    DialogCard* _card;
    AppButton* _action;
};

} // namespace orbvane
