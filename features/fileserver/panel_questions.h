#pragma once

#include <QCoroTask>
#include <QString>

namespace orbvane {

// A yes-or-no question of a file-server panel: its title (may be empty),
// its text and the label of the button that answers yes.
struct PanelQuestion {
    QString title;
    QString message;
    QString action;
};

// Where the panels' questions are answered: the kit's dialog on screen, a
// script in the devtool and the tests.
class PanelQuestions {
public:
    virtual ~PanelQuestions() = default;
    // True for yes; false for no and for a dialog closed any other way.
    virtual QCoro::Task<bool> ask(PanelQuestion question) = 0;
};

} // namespace orbvane
