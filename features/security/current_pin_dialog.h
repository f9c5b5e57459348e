#pragma once

#include "features/widgets/modal_overlay.h"
#include "l10n/app_localizations.h"

#include <optional>

namespace orbvane {

class AppButton;
class AppTextField;
class DialogCard;

// Asks for the current PIN before the lock is switched off: "Turn the lock
// off" with one focused hidden field. Return or "Turn off" close it with
// the field's text trimmed (empty too: the caller decides what an empty
// PIN means); Cancel, Escape or a tap beside it close it with none.
class CurrentPinDialog : public ModalOverlay {
    Q_OBJECT
public:
    CurrentPinDialog(QWidget* anchor, const AppLocalizations& texts);

    AppTextField* field() const { return _field; }
    AppButton* cancelButton() const { return _cancel; }
    AppButton* turnOffButton() const { return _turnOff; }

    static QCoro::Task<std::optional<QString>> ask(QWidget* anchor, const AppLocalizations& texts);

    QRect panelRect() const override;

protected:
    void layoutPanel() override;

private:
    DialogCard* _card;
    AppTextField* _field;
    AppButton* _cancel;
    AppButton* _turnOff;
};

} // namespace orbvane
