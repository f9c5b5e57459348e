#pragma once

#include "features/widgets/modal_overlay.h"

#include <QCoroTask>

#include <optional>

namespace orbvane {

class AppLocalizations;
class AppTextField;
class DialogCard;

// The "Website link" dialog: one address field (focused, with an example
// address as its hint), Cancel and Create; Enter creates too. Answers the
// field's text trimmed; a text that is no one-line http or https address
// with a host (once "https://" is added where no scheme is named) stays in
// the field with an error under it.
class WebLinkDialog : public ModalOverlay {
    Q_OBJECT
public:
    WebLinkDialog(QWidget* anchor, const AppLocalizations& texts);

    AppTextField* field() const { return _field; }

    // The trimmed text, or none when cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> ask(QPointer<WebLinkDialog> dialog);

protected:
    QRect panelRect() const override;
    void layoutPanel() override;

private:
    void answer(const QString& text);

    DialogCard* _card;
    AppTextField* _field;
    QString _invalid;
};

} // namespace orbvane
