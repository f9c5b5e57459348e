#pragma once

#include "core/util/value_notifier.h"
#include "features/fileserver/active_file_server_watch.h"
#include "features/fileserver/file_server_panel_deps.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QPointer>

namespace orbvane {

class FileServerController;
class PanelQuestions;

// What the trash tile shows.
struct TrashTileView {
    qint64 bytes = 0;
    QString sizeText; // "In trash: 1.5 КБ"
    // The drop-down's choice; a stored value that is no choice shows 3.
    int retention = 3;
    bool emptyEnabled = false;

    friend bool operator==(const TrashTileView&, const TrashTileView&) = default;
};

// The trash of the active slot's shared folder: its size, the days deleted
// files are kept, and emptying it after a question.
class TrashTileModel : public ValueNotifier<TrashTileView> {
    Q_OBJECT
public:
    TrashTileModel(const FileServerPanelDeps& deps, AppLocalizations texts, PanelQuestions& questions,
                   QObject* parent = nullptr);

    // After the tile's first frame: one measurement of the trash.
    void firstFrame();
    QCoro::Task<void> setRetention(int days);
    // Asks, then empties on yes.
    QCoro::Task<void> empty();

private:
    void publishView();
    static QCoro::Task<void> measure(QPointer<FileServerController> controller);

    ActiveFileServerWatch _watch;
    AppLocalizations _texts;
    PanelQuestions& _questions;
};

} // namespace orbvane
