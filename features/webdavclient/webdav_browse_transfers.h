#pragma once

#include "core/webdav/webdav_entry.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class CapturePages;
class ClipboardAccess;
class ClipboardPasteQueue;
class Clock;
class Platform;
class WebDavBrowseModel;

// Where the destination sheet of a save leads.
enum class SaveDestinationChoice { downloads, otherFolder };

// What the browser's transfers ask of the window: the capture sheet behind
// the "+" button and the destination sheet of a save.
class WebDavTransferDialogs {
public:
    virtual ~WebDavTransferDialogs() = default;
    // The capture sheet: the chosen row's answer ("newfolder", "file",
    // "paste", "photo", "urllink", "textnote", "voice"), none when dismissed.
    virtual QCoro::Task<std::optional<QString>> chooseCapture() = 0;
    // The "Save where?" sheet showing DOWNLOADS under its Downloads row;
    // none when dismissed.
    virtual QCoro::Task<std::optional<SaveDestinationChoice>> chooseDestination(QString downloads) = 0;
};

// Everything that moves files between this computer and the folder shown
// by the remote browser: the clipboard paste, files dropped from the
// desktop, the capture sheet's uploads (picked files, camera photos, a web
// link, a text note, a voice note), and the save and share of the
// selection. Uploads are one PUT each into the folder shown, under the
// name as it is (the server decides about a name already there); saves
// write only inside the chosen folder, through a temporary name, so a failed
// download leaves a file of that name as it was. A save replaces files that
// were there before it, never one it wrote itself: items whose local names
// meet get the file manager's "name (N).ext". Temporary files go to the
// user's private folder and are removed once uploaded. Takes the model's
// "paste", "drop", "upload", "save" and "share" requests. Lives on the
// event loop; no widgets.
class WebDavBrowseTransfers : public QObject {
    Q_OBJECT
public:
    struct Deps {
        WebDavBrowseModel& model;
        Platform& platform;
        ClipboardAccess& clipboard;
        CapturePages& pages;
        WebDavTransferDialogs& dialogs;
        // The app's one queue of clipboard pastes.
        ClipboardPasteQueue& pastes;
        Clock& clock;
        AppLocalizations texts;
        // The temporary folder the private folder goes under.
        QString temp;
        // The paste formats ("jpg"/"png", "txt"/"md"), read at each paste.
        std::function<QString()> imageFormat;
        std::function<QString()> textFormat;
        // Builds the ".mht" archive of a copied web page; none: HTML is
        // pasted as its text.
        std::function<QCoro::Task<QByteArray>(QString html, std::optional<QString> sourceUrl)> buildArchive;
    };

    WebDavBrowseTransfers(Deps deps, QObject* parent = nullptr);

    // A local name for a remote one: "/" and "\" become "_", the ends are
    // trimmed, "." and ".." and control characters become "_", and an empty
    // result is "file". It never names another folder.
    static QString safeName(const QString& name);
    // HOME, else USERPROFILE, + "/Downloads"; the temporary folder when
    // neither is set.
    static QString downloadsDir();
    // Where shared files are downloaded: "webdav_share" in the private folder.
    QString shareFolder() const;
    // Operations started and not finished yet.
    int running() const { return _running; }

    // One PUT of FILE into the folder shown, under NAME (percent-encoded as
    // one path segment).
    QCoro::Task<void> put(QString file, QString name);

    // --- bringing files in -------------------------------------------------
    // The clipboard into the folder shown, after any paste still running;
    // the number uploaded.
    QCoro::Task<int> pasteFromClipboard();
    QCoro::Task<int> pasteFromClipboardNow();
    QCoro::Task<void> onDropFiles(QStringList paths);
    // The capture sheet, then the chosen row's operation.
    QCoro::Task<void> showCaptureSheet();
    QCoro::Task<void> runCapture(QString answer);
    QCoro::Task<void> uploadFiles();
    QCoro::Task<void> takePhotos();
    QCoro::Task<void> createUrlLink();
    QCoro::Task<void> createTextNote();
    QCoro::Task<void> recordVoice();

    // --- taking files out ----------------------------------------------------
    QCoro::Task<void> saveSelected();
    // Writes ENTRY (a folder with all it holds) into FOLDER; the number of
    // files written. Throws on the first failure.
    QCoro::Task<int> saveEntryTo(WebDavEntry entry, QString folder);
    // The folder to save into, none when the user backed out.
    QCoro::Task<std::optional<QString>> chooseDestination();
    QCoro::Task<void> shareSelected();

signals:
    // The capture sheet's "New folder" row: the browser's own prompt runs.
    void newFolderRequested();
    // FILES were handed to the share sheet.
    void shared(const QStringList& files);

private:
    QCoro::Task<void> reload();
    // WRITTEN: the local paths this save wrote or made so far.
    QCoro::Task<int> saveEntryAt(WebDavEntry entry, QString folder, int depth, std::shared_ptr<QSet<QString>> written);
    // A file in the private upload folder holding BYTES under NAME; none
    // when it cannot be written.
    std::optional<QString> writeTemp(const QString& name, const QByteArray& bytes) const;
    // Uploads a one-file result and removes the temporary file; any failure
    // shown.
    QCoro::Task<void> putTempAndReload(QString file, QString name);
    void snack(const QString& text);
    // The client's message for a WebDAV failure, else FALLBACK.
    static QString failureText(const std::exception& error, const QString& fallback);
    void failed(const std::exception& error, const QString& fallback);
    // Ends a save or share: not busy; on FAILURE its snack (the selection
    // stays), else the selection cleared. Whether it went well.
    bool endBusyRun(const std::optional<QString>& failure);
    void dispatch(const QString& name, const QStringList& paths);
    QCoro::Task<void> tracked(QCoro::Task<void> task);
    QCoro::Task<void> pasteFromClipboardDetached();

    Deps _deps;
    int _running = 0;
};

} // namespace orbvane
