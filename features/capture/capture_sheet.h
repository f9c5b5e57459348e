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

// The capture sheet of the file manager and of the remote folder browser: a
// bottom sheet of the seven rows; a tap closes it with the row's value, a
// dismissal with none. The two differ only in the title of the "file" row.
class CaptureSheet {
public:
    enum class Target { localFolder, remoteFolder };
    static QList<CaptureSheetRow> rows(const AppLocalizations& texts, Target target = Target::localFolder);
    static QCoro::Task<std::optional<QString>> choose(QWidget* anchor, AppLocalizations texts,
                                                      Target target = Target::localFolder);
};

} // namespace orbvane
