#pragma once

#include "features/tray/tray_hooks.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

class AppContainer;

// Captures into an account slot's "#notes" folder for the floating capture
// buttons and for actions started while the app was not in front: a typed
// note, a voice note, the clipboard, a screenshot, a screen recording and
// photos. Each resolves the slot (empty: the active one) and its folder,
// runs the capture service, tells the outcome in one notice and wakes the
// slot's folder sync so the file reaches the other devices.
//
// A short-lived value made per request, holding no state of its own (the
// recorders are the container's, one per app). With BACKGROUND set, or
// while no shell is shown, notices go to the runner instead of the snack
// bar. Must outlive the operations it runs. Lives on the event loop.
class OverlayActions {
public:
    OverlayActions(AppContainer& app, ShellLookup shell, bool background, TrayHooks hooks = {});

    // True when a note was saved.
    QCoro::Task<bool> textNote(QString slot);
    // True when a voice recording runs after the call.
    QCoro::Task<bool> voiceToggle(QString slot);
    QCoro::Task<void> clipboardToNotes(QString slot);
    QCoro::Task<void> screenshot(QString slot);
    // True when a screen recording runs after the call.
    QCoro::Task<bool> recordToggle(QString slot);
    // Opens the camera over the shell; the number of photos saved (0 while
    // no shell is shown); none, with the notice fsNoFolder, for a slot
    // without a folder.
    QCoro::Task<std::optional<int>> photos(QString slot);

    // SLOT, or the active slot's client id when empty.
    QString slotOf(const QString& slot) const;
    // The slot's shared folder; empty when it has none.
    QString rootOf(const QString& slot) const;
    // "<root>/#notes".
    static QString notesFolderOf(const QString& root);
    // Starts a forced sync pass of the slot's file server with no
    // particular devices; does not wait for it.
    void wakeSync(const QString& slot) const;
    // Shows TEXT (the message KEY) in the snack bar, or hands it to the
    // runner as a system notice; an empty text shows nothing.
    void notify(const QString& key, const QString& text) const;
    // The catalogue of the saved language, else the system's.
    AppLocalizations texts() const;
    // From now on notices go to NOTIFIER instead (the home screen's intake
    // reports in its own way).
    void setNotifier(std::function<void(const QString& key, const QString& text)> notifier);

private:
    // The slot whose folder holds PATH; FALLBACK when none does.
    QString slotHolding(const QString& path, const QString& fallback) const;
    QCoro::Task<QString> writeNote(QString root, QString fileName, QString text);

    AppContainer& _app;
    ShellLookup _shell;
    bool _background;
    TrayHooks _hooks;
    std::function<void(const QString& key, const QString& text)> _notifier;
};

} // namespace orbvane
