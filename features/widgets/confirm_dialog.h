#pragma once

#include "features/widgets/modal_overlay.h"

class QAbstractButton;
class QLabel;

namespace orbvane {

class DialogCard;

// Asks the user to confirm an action: a title, a message, a cancel button
// and the confirm button. A destructive confirm (deleting, signing out of
// every device) is drawn in the error colour, and then cancel takes the
// focus so that Return does not destroy anything by itself; otherwise the
// confirm button has it. Escape and a tap beside the dialog cancel.
class ConfirmDialog : public ModalOverlay {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString message;
        QString cancel;
        QString confirm;
    };
    enum class Kind { Plain, Destructive };

    ConfirmDialog(QWidget* anchor, const Texts& texts, Kind kind = Kind::Plain);

    Kind kind() const { return _kind; }
    QAbstractButton* cancelButton() const { return _cancel; }
    QAbstractButton* confirmButton() const { return _confirm; }
    QLabel* messageLabel() const { return _message; }

    // Asks over the window of `anchor`: true when the user confirmed.
    static QCoro::Task<bool> ask(QWidget* anchor, Texts texts, Kind kind = Kind::Plain);

    QRect panelRect() const override;

protected:
    void layoutPanel() override;

private:
    Kind _kind;
    DialogCard* _card;
    QLabel* _message;
    QAbstractButton* _cancel;
    QAbstractButton* _confirm;
};

} // namespace orbvane
