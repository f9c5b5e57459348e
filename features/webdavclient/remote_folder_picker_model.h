#pragma once

#include "core/util/value_notifier.h"
#include "core/webdav/webdav_entry.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace orbvane {

class WebDavDavClient;

// One folder row of the remote folder picker.
struct RemoteFolderPickerRow {
    QString name;
    QString href;
    friend bool operator==(const RemoteFolderPickerRow&, const RemoteFolderPickerRow&) = default;
};

struct RemoteFolderPickerView {
    QString title;
    // The folder the confirming button answers; ends in "/".
    QString shown;
    // The "…" row that goes one level up: below the root only.
    bool canGoUp = false;
    QString upText;
    // Until the shown folder's listing is there (and after it failed).
    bool loading = true;
    QList<RemoteFolderPickerRow> folders;
    // "—" when listed without a folder, else "".
    QString emptyText;
    QString confirm;
    friend bool operator==(const RemoteFolderPickerView&, const RemoteFolderPickerView&) = default;
};

// The remote folder picker's logic: a path of folder URLs from the root of
// a connection down to the one shown, the shown folder's subfolders (each
// listing asked for once per visit; an answer for a folder no longer shown
// is dropped), entering a folder and going up. Lives on the event loop; no
// widgets.
class RemoteFolderPickerModel : public ValueNotifier<RemoteFolderPickerView> {
    Q_OBJECT
public:
    // CLIENT outlives the picker.
    RemoteFolderPickerModel(WebDavDavClient& client, QString rootUrl, AppLocalizations texts,
                            QObject* parent = nullptr);

    QString shown() const { return _path.last(); }
    const QStringList& path() const { return _path; }

    // Shows the listed folder at INDEX.
    void enter(int index);
    // Shows the listed folder NAME; false when none of that name is listed.
    bool enterName(const QString& name);
    // Drops the shown folder; nothing at the root.
    void up();

private:
    void showPath();
    static QCoro::Task<void> fetch(QPointer<RemoteFolderPickerModel> self, QString url, quint64 generation);
    void publishView();

    WebDavDavClient& _client;
    AppLocalizations _texts;
    QStringList _path;
    QString _requested;
    bool _listed = false;
    QList<RemoteFolderPickerRow> _folders;
    quint64 _generation = 0;
};

} // namespace orbvane
