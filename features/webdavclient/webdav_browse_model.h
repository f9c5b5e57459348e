#pragma once

#include "core/util/value_notifier.h"
#include "core/webdav/webdav_entry.h"
#include "core/webdavclient/webdav_connection.h"
#include "features/webdavclient/remote_file_opener.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class Executors;
class HttpClient;
class Platform;
class RemoteFolderPickerModel;
class RemoteSizeModel;
class WebDavBrowseOperations;
class WebDavBrowseQuestions;
class WebDavDavClient;

enum class RemoteRowIcon { folder, image, video, pdf, file };

// One row of the remote folder.
struct WebDavBrowseRow {
    QString name;
    QString href;
    bool dir = false;
    // The size for files that have one, else "".
    QString subtitle;
    RemoteRowIcon icon = RemoteRowIcon::file;
    friend bool operator==(const WebDavBrowseRow&, const WebDavBrowseRow&) = default;
};

struct WebDavBrowseView {
    QString title;
    // The folders from the root to the one shown; each ends in "/".
    QStringList stack;
    QList<WebDavBrowseRow> rows;
    bool loading = true;
    std::optional<QString> error;
    // A download, save or share runs.
    bool busy = false;
    bool selecting = false;
    // The selected hrefs.
    QSet<QString> selected;
    // The band's corners in global coordinates while one is drawn.
    std::optional<QPoint> bandStart;
    std::optional<QPoint> bandEnd;
    // The selection bar: its title and which of save, share and delete work.
    QString selectionTitle;
    bool canSave = false;
    bool canShare = false;
    bool canDelete = false;
    friend bool operator==(const WebDavBrowseView&, const WebDavBrowseView&) = default;
};

// The commands of the remote browser's two menus (an entry's and the
// empty area's).
enum class RemoteCommand { openInSystem, open, size, move, remove, paste, newFolder };

struct RemoteMenuItem {
    RemoteCommand command;
    QString text;
    friend bool operator==(const RemoteMenuItem&, const RemoteMenuItem&) = default;
};

// The remote folder browser over one saved connection: the listing of one
// folder at a time, walking in and back, opening files in the app's viewers
// or the system's application, downloading for that and for dragging out,
// and the selection (by href, so it survives a refresh), the mouse band,
// the keys and the two context menus. Lives on the event loop; no widgets.
class WebDavBrowseModel : public ValueNotifier<WebDavBrowseView> {
    Q_OBJECT
public:
    struct Deps {
        HttpClient& http;
        Executors& executors;
        Platform& platform;
        RemoteFileOpener& opener;
        WebDavBrowseQuestions& dialogs;
        AppLocalizations texts;
        // The temporary folder downloads go under.
        QString temp;
    };
    enum class Key { Delete, F8, Backspace, V, other };

    WebDavBrowseModel(Deps deps, WebDavConnection connection, QObject* parent = nullptr);
    // Closes the client, which cuts every request still running.
    ~WebDavBrowseModel() override;

    static QString fmtSize(qint64 bytes);
    // URL with a trailing "/".
    static QString folderUrl(QString url);
    static RemoteRowIcon iconFor(const WebDavEntry& entry);

    const WebDavConnection& connection() const { return _connection; }
    const QList<WebDavEntry>& entries() const { return _entries; }
    WebDavDavClient& client() { return *_client; }
    // The URL of the folder shown; it ends in "/".
    QString currentFolder() const { return _stack.last(); }
    // A save, share or download runs: the selection bar's actions and row
    // taps wait.
    void setBusy(bool busy);
    const AppLocalizations& texts() const { return _deps.texts; }
    // The connection's root; it ends in "/".
    QString rootUrl() const { return _stack.first(); }
    // Delete, move, new folder and size.
    WebDavBrowseOperations& operations() { return *_operations; }
    std::optional<int> indexOf(const QString& name) const;

    // --- listing and navigation --------------------------------------------
    QCoro::Task<void> load();
    void openDir(const WebDavEntry& entry);
    // False at the root.
    bool goUp();
    // Back: true when the page may close (at the root, not selecting);
    // otherwise it clears the selection or goes up.
    bool requestClose();

    // --- opening -------------------------------------------------------------
    // A tap on row INDEX: toggles it while selecting, is ignored while busy,
    // opens a file with the system's application with CONTROL held, else
    // opens the folder or the file.
    QCoro::Task<void> tap(int index, bool control);
    QCoro::Task<void> openFile(WebDavEntry entry);
    QCoro::Task<void> downloadAndOpen(WebDavEntry entry);
    // The downloaded file, or none (after a snack) when it failed.
    QCoro::Task<std::optional<QString>> download(WebDavEntry entry);
    // The gallery's items for ENTRY and the index it starts at.
    QList<RemoteGalleryItem> galleryItems(const WebDavEntry& entry, int* start) const;
    // Whether row INDEX can be dragged out now (files, outside selection).
    bool canDragOut(int index) const;

    // --- selection -------------------------------------------------------------
    void startSelection(int index);
    void toggleSelect(int index);
    void clearSelection();
    bool selectionHasFile() const;
    QList<WebDavEntry> selectedEntries() const;
    // Key-down events only; whether the key was handled.
    bool onKey(Key key, bool control, bool repeat);

    // --- band (global coordinates) -----------------------------------------------
    // The view says which row the press is on (none: empty space; a band
    // starts only there) and which rows the band covers.
    void bandStart(const QPoint& global, std::optional<int> index);
    void bandUpdate(const QPoint& global, const QList<int>& covered);
    void bandEnd();

    // --- menus -----------------------------------------------------------------
    QList<RemoteMenuItem> entryMenu(int index) const;
    QList<RemoteMenuItem> emptyAreaMenu() const;
    // Runs COMMAND of the menu; a command the menu does not hold does nothing.
    QCoro::Task<void> runEntryMenu(int index, RemoteCommand command);
    QCoro::Task<void> runEmptyAreaMenu(RemoteCommand command);
    // The word that names COMMAND to the devtool and in --open names
    // ("sysopen", "size", ...), and the command a word names.
    static QString commandWord(RemoteCommand command);
    static std::optional<RemoteCommand> commandNamed(QStringView word);

    // --- operations --------------------------------------------------------------
    // Asks, then deletes ENTRIES on the server and lists again
    // (WebDavBrowseOperations::deleteEntries).
    QCoro::Task<void> deleteEntries(QList<WebDavEntry> entries);
    // Files dropped on the body from the desktop.
    void onDropFiles(const QStringList& paths);
    // The upload button, save and share of the selection.
    void requestUpload();
    void requestSave();
    void requestShare();

signals:
    // Hide the snack bar shown now, then show TEXT.
    void snack(const QString& text);
    // An operation the browser leaves to its transfers: "paste", "save",
    // "share", "upload", "drop", with the entries it acts on (or the
    // dropped paths).
    void operationRequested(const QString& name, const QList<WebDavEntry>& entries, const QStringList& paths);

private:
    QString current() const { return _stack.last(); }
    void publishView();
    QCoro::Task<void> openPdf(WebDavEntry entry);
    QCoro::Task<void> openAudio(WebDavEntry entry);
    void openGallery(const WebDavEntry& entry);
    struct CommandRow;
    static const QList<CommandRow>& commandRows();
    static const CommandRow* commandRow(RemoteCommand command);
    RemoteMenuItem menuItem(RemoteCommand command) const;

    static QCoro::Task<bool> deleteGalleryItem(QPointer<WebDavBrowseModel> self, RemoteGalleryItem item);

    Deps _deps;
    WebDavConnection _connection;
    std::unique_ptr<WebDavDavClient> _client;
    std::unique_ptr<WebDavBrowseOperations> _operations;
    QStringList _stack;
    QList<WebDavEntry> _entries;
    bool _loading = true;
    std::optional<QString> _error;
    bool _busy = false;
    bool _selecting = false;
    QSet<QString> _selected;
    std::optional<QPoint> _bandStart;
    std::optional<QPoint> _bandEnd;
    quint64 _loadGeneration = 0;
};

} // namespace orbvane
