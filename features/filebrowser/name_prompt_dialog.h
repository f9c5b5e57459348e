#pragma once

#include "features/widgets/modal_overlay.h"

#include <QCoroTask>

#include <optional>

namespace orbvane {

class AppTextField;
class DialogCard;

// A dialog that asks for one line of text: a title, a labelled field filled
// with an initial text and focused, Cancel and a confirm button; Enter in
// the field confirms.
class NamePromptDialog : public ModalOverlay {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString label;
        QString initial;
        QString cancel;
        QString confirm;
    };

    NamePromptDialog(QWidget* anchor, const Texts& texts);

    AppTextField* field() const { return _field; }

    // The typed text, or none when cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> ask(QWidget* anchor, Texts texts);

protected:
    QRect panelRect() const override;
    void layoutPanel() override;

private:
    DialogCard* _card;
    AppTextField* _field;
};

} // namespace orbvane
