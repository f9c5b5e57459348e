#pragma once

#include "features/widgets/modal_overlay.h"
#include "l10n/app_localizations.h"

#include <optional>

namespace orbvane {

class AppButton;
class AppTextField;
class DialogCard;

// Asks for a new PIN twice: "New PIN" (focused; Return goes on to the
// second field) and "Again" (Return saves), with the lock's note under
// them. A refused PIN shows why on the field at fault (an empty first one,
// a second one that differs). It closes with the trimmed PIN, or with none
// on Cancel, Escape or a tap beside it.
class NewPinDialog : public ModalOverlay {
    Q_OBJECT
public:
    // What the two fields give: the trimmed PIN, or the text that refuses it.
    struct Check {
        std::optional<QString> pin;
        QString error;
    };
    static Check check(const AppLocalizations& texts, const QString& first, const QString& second);

    NewPinDialog(QWidget* anchor, const AppLocalizations& texts);

    AppTextField* firstField() const { return _first; }
    AppTextField* secondField() const { return _second; }
    AppButton* saveButton() const { return _save; }
    // The reason shown on either field, empty when none is.
    QString errorText() const;

    static QCoro::Task<std::optional<QString>> ask(QWidget* anchor, const AppLocalizations& texts);

    QRect panelRect() const override;

protected:
    void layoutPanel() override;

private:
    void submit();

    AppLocalizations _texts;
    DialogCard* _card;
    AppTextField* _first;
    AppTextField* _second;
    AppButton* _save;
};

} // namespace orbvane
