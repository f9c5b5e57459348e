#pragma once

#include "features/widgets/app_icons.h"
#include "features/widgets/modal_overlay.h"

#include <optional>

class QScrollArea;

namespace orbvane {

class AppButton;
class AppLocalizations;
class DialogCard;

// One block of the help: an icon beside a title over its text, or (without
// an icon) a plain paragraph, after a divider when `dividerBefore`.
struct HelpBlock {
    std::optional<AppIcons::Name> icon;
    QString title;
    QString text;
    bool dividerBefore = false;

    friend bool operator==(const HelpBlock&, const HelpBlock&) = default;
};

// "How it works": what the folder, sync, its reset, the password and the
// trash are, then what each floating button does, in a column that
// scrolls. "Close", Escape or a click beside it close it.
class HowItWorksDialog : public ModalOverlay {
    Q_OBJECT
public:
    HowItWorksDialog(QWidget* anchor, const AppLocalizations& texts);

    // The fourteen blocks, in the order they show.
    static QList<HelpBlock> blocks(const AppLocalizations& texts);

    AppButton* closeButton() const { return _close; }
    QRect panelRect() const override;

protected:
    void layoutPanel() override;

private:
    DialogCard* _card;
    QScrollArea* _scroll;
    QWidget* _column;
    AppButton* _close;
};

// Shows the help over the window of ANCHOR; completes when it closes.
QCoro::Task<> showHowItWorks(QWidget* anchor, const AppLocalizations& texts);

} // namespace orbvane
