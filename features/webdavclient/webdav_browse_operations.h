#pragma once

#include "core/webdav/webdav_entry.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <exception>
#include <optional>

namespace orbvane {

class WebDavBrowseQuestions;
class WebDavBrowseModel;

// The total bytes of a remote file or folder tree and its number of files
// (folders themselves are not counted).
struct RemoteSize {
    qint64 bytes = 0;
    int files = 0;
    friend bool operator==(const RemoteSize&, const RemoteSize&) = default;
};

// The remote browser's operations that change or measure the remote tree:
// delete after a confirmation, move into a folder chosen in the remote
// folder picker, a new folder, and the size of a file or a folder tree.
// Each reports through the browser's snack bar and lists the folder again
// where the tree changed; a flow that finds the browser gone after a wait
// stops without a word. Owned by the browser's model.
class WebDavBrowseOperations : public QObject {
    Q_OBJECT
public:
    WebDavBrowseOperations(WebDavBrowseModel& model, WebDavBrowseQuestions& dialogs, QObject* parent = nullptr);

    // Asks (one folder, one file or several), deletes ENTRIES one after the
    // other (a missing one counts as done), reports failures once, clears
    // the selection and lists again.
    QCoro::Task<void> deleteEntries(QList<WebDavEntry> entries);
    // Moves ENTRY into the folder picked, never replacing an item there.
    QCoro::Task<void> moveEntry(WebDavEntry entry);
    // A folder URL of the connection chosen in the picker, or none.
    QCoro::Task<std::optional<QString>> pickRemoteDir();
    // Asks for a name and makes that folder in the folder shown.
    QCoro::Task<void> newFolder();
    QCoro::Task<std::optional<QString>> promptFolderName();
    // Shows the size dialog of ENTRY; completes when the size is known.
    QCoro::Task<void> showRemoteSize(WebDavEntry entry);
    // Unreadable folders count as empty.
    QCoro::Task<RemoteSize> computeRemoteSize(WebDavEntry entry);

    // A typed folder name without "\" and "/", trimmed; none for an empty
    // name, "." and "..".
    static std::optional<QString> folderName(const QString& typed);
    // NAME percent-encoded as one URI component ("a b" → "a%20b").
    static QString encodeSegment(const QString& name);

private:
    // The snack of a failure: the view-only text when the server refused a
    // write (403), else FALLBACK.
    QString refusalOr(const std::exception& error, const QString& fallback) const;
    QCoro::Task<void> walk(QString url, RemoteSize& size, QSet<QString>& seen);

    WebDavBrowseModel& _model;
    WebDavBrowseQuestions& _dialogs;
};

} // namespace orbvane
