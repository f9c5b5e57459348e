#pragma once

#include "features/webdavclient/webdav_browse_transfers.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QWidget;

namespace orbvane {

// The "Save where?" sheet of the remote browser: the heading, a Downloads
// row showing the default folder, and an "Other folder…" row; a tap closes
// it with the row's choice, a dismissal with none.
class SaveDestinationSheet {
public:
    // The sheet's content, its rows named "save-downloads" and "save-choose";
    // ON_CHOICE is called with the tapped row's choice.
    static QWidget* build(const AppLocalizations& texts, const QString& downloads,
                          std::function<void(SaveDestinationChoice)> onChoice);
    static QCoro::Task<std::optional<SaveDestinationChoice>> choose(QWidget* anchor, AppLocalizations texts,
                                                                    QString downloads);
};

} // namespace orbvane
