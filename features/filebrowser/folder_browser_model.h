#pragma once

#include "core/files/folder_entry.h"
#include "core/util/value_notifier.h"
#include "features/filebrowser/folder_browser_view.h"
#include "features/fileserver/file_server_panel_deps.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace orbvane {

class ActiveSlotIdNotifier;
class ClipboardPasteQueue;
class Clock;
class CoreServices;
class ErrorReporter;
class FileServerController;
class FlagNotifier;
class FolderBrowserQuestions;
class Platform;
class PreferenceStore;
class ResetTickNotifier;
class RoutingRepository;
class TimerHandle;
class TimerSource;
struct AppBackHandlerSlot;
struct ClipboardEntry;

// What the file manager's model reads and drives.
struct FolderBrowserModelDeps {
    // The slots' file servers, the executors and the HTTP client.
    CoreServices& core;
    ActiveSlotIdNotifier& activeSlotId;
    // Each slot's account record, for the sync kicks.
    SlotAccountLookup account;
    // The stored view choice ("fb_grid_view").
    PreferenceStore& preferences;
    // The paste formats.
    RoutingRepository& routing;
    // Advanced when the file manager's tab is chosen: back to the root.
    ResetTickNotifier& resetTick;
    FlagNotifier& showHiddenFiles;
    // The shell's Back handler, taken while shown.
    AppBackHandlerSlot& backHandler;
    TimerSource& timers;
    Clock& clock;
    ErrorReporter& errorReporter;
    Platform& platform;
    // The app's one queue of clipboard pastes.
    ClipboardPasteQueue& pasteQueue;
};

// The logic of the file manager over the active slot's shared folder: one
// folder at a time, kept current by a watch of that folder (a quiet reload
// 400 ms after the last change), a signature poll every 3 s and a sync kick
// every 20 s; navigation, opening, the entry and selection operations, and
// the selection gestures (long-press painting, the rubber band, keys). The
// view tells it which tiles a gesture reaches and answers its dialogs.
// Lives on the event loop; no widgets.
class FolderBrowserModel : public ValueNotifier<FolderBrowserView> {
    Q_OBJECT
public:
    using View = FolderBrowserView;

    // The stored choice of tiles (true, the default) or rows.
    static inline const QString kGridViewKey = QStringLiteral("fb_grid_view");
    static constexpr qint64 kDebounceMs = 400;
    static constexpr qint64 kPollMs = 3000;
    static constexpr qint64 kSyncKickMs = 20000;
    static constexpr int kDeadZone = 24;
    static inline const QString kPlace = QStringLiteral("FolderBrowserScreen._reload");

    FolderBrowserModel(const FolderBrowserModelDeps& deps, AppLocalizations texts, FolderBrowserQuestions& questions,
                       QObject* parent = nullptr);
    ~FolderBrowserModel() override;

    // Takes the active slot's root (giving it a default one first when it
    // has none) and lists it.
    QCoro::Task<void> init();
    // While shown, the model owns Back and kicks the sync every 20 s.
    void setShown(bool shown);
    // Who answers the questions from now on (the devtool's script in place
    // of the screen's dialogs).
    void setQuestions(FolderBrowserQuestions& questions) { _questions = &questions; }
    FolderBrowserQuestions& questions() { return *_questions; }

    // --- listing and navigation ------------------------------------------
    QCoro::Task<void> reload(bool silent = false, bool syncForce = false);
    void openDir(const QString& path);
    void goUp();
    bool onBack();
    void clearSelection();
    void toggleSelect(const QString& path);
    // Selects PATHS (the listed ones) in selection mode: how a fixture shows
    // a selection.
    void select(const QStringList& paths);
    // A tap on entry INDEX: toggles it in selection mode, else opens it (in
    // the system's application with CONTROL held).
    FolderOpenRequest tap(int index, bool control);
    FolderOpenRequest openEntry(int index);
    // The pager's delete: permanent in the trash, else into the trash.
    QCoro::Task<bool> deleteFromPager(QString path);

    // --- menus ----------------------------------------------------------------
    QList<FolderMenuItem> entryMenuItems(int index) const;
    // None when the menu does not open here.
    std::optional<QList<FolderMenuItem>> selectionMenuItems() const;
    std::optional<QList<FolderMenuItem>> emptyAreaMenuItems() const;
    QList<FolderMenuItem> selectedActionItems() const;
    // Runs COMMAND of the menu; a command the menu does not hold does nothing.
    QCoro::Task<void> runEntryCommand(int index, FolderCommand command);
    QCoro::Task<void> runSelectionAction(FolderCommand command);
    QCoro::Task<void> runEmptyAreaCommand(FolderCommand command);
    // The word that names COMMAND to the devtool ("sysopen", "delforever",
    // ...), and the command of a menu that a word names.
    enum class Menu { entry, selection, emptyArea };
    static QString commandWord(FolderCommand command);
    static std::optional<FolderCommand> commandNamed(Menu menu, QStringView word);

    // --- folder actions ----------------------------------------------------------
    void toggleView();
    QCoro::Task<void> newFolder();
    void openCurrentDirInOs();
    void createDesktopShortcut();
    // In the trash: the selection restored ("Restored", or "Couldn't
    // restore" when nothing came back) or, after a yes, deleted for good
    // ("Operation failed" when something stayed).
    QCoro::Task<void> restoreSelected();
    QCoro::Task<void> deleteForeverSelected();
    // The selection on the clipboard as files ("Copied: N"); it stays
    // selected.
    void copySelectedToClipboard();
    // The clipboard into the folder shown, queued behind every other paste
    // of the app; the number of files stored.
    QCoro::Task<int> pasteHere();
    // The paste itself: the clipboard's files, image, page or text stored
    // under free names, a reload with a forced sync, "Pasted: N" (or
    // "Clipboard is empty").
    QCoro::Task<int> pasteHereNow();
    // Files dropped on the list: each plain file copied in under a free
    // name (folders are not stored), a reload, "Added: N".
    QCoro::Task<void> onDropFiles(QStringList paths);

    // --- gestures (global coordinates) -------------------------------------------
    // The view says which listing index is under the pointer (none: empty
    // space) and which ones the band covers.
    void longPressStart(const QPoint& point, std::optional<int> index);
    void longPressMove(const QPoint& point, std::optional<int> index);
    // The point where the selection's menu opens, when it does.
    std::optional<QPoint> longPressEnd();
    // A band starts only on empty space.
    void bandStart(const QPoint& point, std::optional<int> index);
    void bandUpdate(const QPoint& point, const QList<int>& covered);
    void bandEnd();
    enum class Key { Delete, F8, Backspace, V, C, other };
    // Whether the key was handled.
    bool key(Key key, bool control);

    // The listing and selection as the operations see them.
    const QList<FolderEntry>& entries() const { return _entries; }
    QString signature() const { return _lastSignature; }

signals:
    // The slot or its root changed: thumbnails made so far are dropped.
    void thumbnailsReset();

private:
    struct BackHandler;

    void publishView();
    void applyListing(QList<FolderEntry> entries, QHash<QString, QDateTime> modified, bool silent);
    // Counts the items of every listed folder and sizes every file off the
    // event loop, then shows them.
    QCoro::Task<void> measureListing(quint64 generation);
    void watchDir();
    void startPolling(const QString& path);
    QCoro::Task<void> pollDir(QString path);
    QString computeSignature(const QString& path) const;
    void onSlotMaybeChanged();
    QCoro::Task<void> onSlotChanged();
    // Takes the active slot's root as root and shown folder, giving the slot
    // its default folder first when it has none; false when the model went
    // meanwhile.
    QCoro::Task<bool> takeActiveRoot();
    void onResetTick();
    void bindController();
    void armSyncKick();
    bool showHidden() const;
    bool atRoot() const;
    bool inTrash() const;
    // Whether the folder holding PATH, links resolved, lies inside the root:
    // an entry behind a folder link that leads out is not the root's to
    // delete (the trash would take it in, and the WebDAV server serve it).
    bool reachedFromInsideRoot(const QString& path) const;
    std::optional<FolderEntry> singleSelectedEntry() const;
    bool isShared(const FolderEntry& entry) const;
    void applyPaint(const QString& path, bool add);
    FileServerController& controller();

    struct CommandRow;
    static const QList<CommandRow>& commandRows();
    static const CommandRow* commandRow(FolderCommand command);
    FolderMenuItem menuItem(FolderCommand command) const;

    QCoro::Task<void> rename(FolderEntry entry);
    QCoro::Task<void> moveEntry(FolderEntry entry);
    void copyEntry(const FolderEntry& entry);
    QCoro::Task<void> deleteEntry(FolderEntry entry);
    QCoro::Task<void> restore(FolderEntry entry);
    QCoro::Task<void> deleteForever(FolderEntry entry);
    QCoro::Task<void> showSize(FolderEntry entry);
    void openInSystem(const FolderEntry& entry);
    QCoro::Task<void> stopSharing(FolderEntry entry);
    QCoro::Task<void> transferSelected(bool move);
    QCoro::Task<void> pasteNoResult();
    // ENTRIES written into the folder shown under free names, off the
    // event loop; the number written.
    QCoro::Task<int> storeHere(QList<ClipboardEntry> entries);
    QCoro::Task<void> deleteSelected();
    void shareSelected();

    FolderBrowserModelDeps _deps;
    AppLocalizations _texts;
    FolderBrowserQuestions* _questions;

    QString _rootPath;
    QString _currentPath;
    QList<FolderEntry> _entries;
    // Path → the measured item count or size, as shown.
    QHash<QString, QString> _subtitles;
    QHash<QString, QDateTime> _modified;
    bool _loading = true;
    bool _grid = true;
    bool _selectionMode = false;
    QStringList _selected;
    std::optional<QPoint> _bandStart;
    std::optional<QPoint> _bandEnd;
    std::optional<bool> _paintValue;
    std::optional<QPoint> _pressOrigin;
    bool _pressedOnSelected = false;
    QString _lastSlotId;
    int _lastResetTick = 0;
    quint64 _reloadGeneration = 0;

    std::unique_ptr<QFileSystemWatcher> _watcher;
    std::unique_ptr<TimerHandle> _debounce;
    std::unique_ptr<TimerHandle> _poll;
    std::unique_ptr<TimerHandle> _syncKick;
    QString _watchedPath;
    QString _lastSignature;
    bool _pollBusy = false;
    bool _shown = false;
    QPointer<FileServerController> _boundController;
    QMetaObject::Connection _controllerConnection;
};

} // namespace orbvane
