#pragma once

#include "features/widgets/modal_overlay.h"

#include <optional>

class QLabel;

namespace orbvane {

class AppButton;
class DialogCard;
class LinearProgress;

// A dialog over work that runs: a title, a line of text and a bar, filled
// to a known fraction or sliding while the amount is unknown. With a cancel
// text it has a cancel button that sends canceled() (Escape does the same);
// without one only the owner ends it (ModalOverlay::finish). A tap beside it
// does nothing.
class ProgressDialog : public ModalOverlay {
    Q_OBJECT
public:
    ProgressDialog(QWidget* anchor, const QString& title, const QString& message);

    void setMessage(const QString& message);
    // A fraction from 0 to 1, or none while the amount is unknown (the
    // start).
    void setProgress(std::optional<double> fraction);
    std::optional<double> progress() const;
    // Shows a cancel button with this text; an empty text removes it.
    void setCancelText(const QString& text);
    bool isCancelable() const;

    QLabel* messageLabel() const { return _message; }
    LinearProgress* progressBar() const { return _bar; }
    AppButton* cancelButton() const { return _cancel; }

    QRect panelRect() const override;

signals:
    // The user canceled; the dialog has ended.
    void canceled();

protected:
    void layoutPanel() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void cancel();

    DialogCard* _card;
    QLabel* _message;
    LinearProgress* _bar;
    AppButton* _cancel;
};

} // namespace orbvane
