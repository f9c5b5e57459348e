#pragma once

#include "features/widgets/app_icons.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace orbvane {

// One way of adding to the folder on screen.
struct CaptureSheetRow {
    AppIcons::Name icon;
    QString label;
    // What the sheet answers: "newfolder", "file", "paste", "photo",
    // "urllink", "textnote", "voice".
    QString value;
};

// The file manager's capture sheet: a bottom sheet of the seven rows; a tap
// closes it with the row's value, a dismissal with none.
class CaptureSheet {
public:
    static QList<CaptureSheetRow> rows(const AppLocalizations& texts);
    static QCoro::Task<std::optional<QString>> choose(QWidget* anchor, AppLocalizations texts);
};

} // namespace orbvane
