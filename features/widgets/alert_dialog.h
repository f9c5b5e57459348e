#pragma once

#include "features/widgets/modal_overlay.h"

class QLabel;

namespace orbvane {

class AppButton;
class DialogCard;

// A question with a cancel button and one action; the action has the focus,
// so Return confirms. Escape and a tap beside the dialog cancel.
class AlertDialog : public ModalOverlay {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString message;
        QString cancel;
        QString action;
    };

    AlertDialog(QWidget* anchor, const Texts& texts);

    AppButton* cancelButton() const { return _cancel; }
    AppButton* actionButton() const { return _action; }

    // Asks over the window of `anchor`: true when the action was chosen.
    static QCoro::Task<bool> ask(QWidget* anchor, Texts texts);

    QRect panelRect() const override;

protected:
    void layoutPanel() override;

private:
    DialogCard* _card;
    AppButton* _cancel;
    AppButton* _action;
};

} // namespace orbvane
