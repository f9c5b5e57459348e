#pragma once

#include "features/fileserver/panel_questions.h"

#include <QPointer>
#include <QWidget>

namespace orbvane {

class AppLocalizations;

// The panels' questions as the kit's alert dialog over ANCHOR, with the
// catalogue's "Cancel".
class KitPanelQuestions : public PanelQuestions {
public:
    KitPanelQuestions(QWidget* anchor, const AppLocalizations& texts);
    QCoro::Task<bool> ask(PanelQuestion question) override;

private:
    QPointer<QWidget> _anchor;
    const AppLocalizations& _texts;
};

} // namespace orbvane
