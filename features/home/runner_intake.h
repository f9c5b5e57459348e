#pragma once

#include "features/home/home_intake.h"
#include "features/tray/overlay_actions.h"
#include "features/tray/tray_hooks.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orbvane {

class AppContainer;
class AppLocalizations;

// The home screen's intake of what waits in the runner: files and text
// shared into the app go into the active slot's folder (a picked folder
// when the runner asks for one), and a pending overlay action
// ("ACTION::CLIENT_ID", or a bare action for the active slot) runs for its
// slot. When the runner brought the app to the front only for the work,
// the result goes out as a native toast and the focus returns to the
// previous app; otherwise it shows as a snack bar.
//
// Shared files are copied: the user's originals stay where they were.
// The desktop runner answers none of the consume calls, so there both
// intakes find nothing; tests and the devtool script them.
//
// SCREEN gives the home screen's context while it is mounted (null once it
// is gone: work in flight then stops). Lives on the event loop; the intake
// must outlive the runs it starts.
class RunnerIntake : public HomeIntake {
public:
    // Offers to hand the tunnel over from its owner slot to the active one;
    // true when it did.
    using Handoff = std::function<QCoro::Task<bool>(QString ownerClientId)>;

    // An empty HANDOFF declines every hand-off.
    RunnerIntake(AppContainer& app, ShellLookup screen, TrayHooks hooks = {}, Handoff handoff = {});

    QCoro::Task<void> consumeSharedItems() override;
    QCoro::Task<void> consumeOverlayAction() override;

    // ACTION::SLOT split at the first "::" when it stands at position 1 or
    // later; otherwise the whole text is the action and the slot is empty.
    static std::pair<QString, QString> splitAction(const QString& text);

private:
    struct Run;

    QCoro::Task<int> importCopies(QStringList files, std::optional<QString> folder);
    QCoro::Task<void> runAction(Run& run);
    QCoro::Task<void> notesPaste(Run& run);
    QCoro::Task<void> voiceToggle(Run& run);
    QCoro::Task<void> photos(Run& run);
    QCoro::Task<void> changeServer(Run& run);
    QCoro::Task<void> connect(Run& run);
    QCoro::Task<void> fileServerToggle(Run& run, bool remote);
    void report(Run& run, const QString& key, const QString& text);
    // Overlay actions that report through RUN; none, after the notice
    // fsNoFolder and with the app kept in front, for a slot without a
    // folder.
    std::optional<OverlayActions> reportingActions(Run& run);
    void goTo(const QString& location);
    QString rootOf(const QString& slot) const;
    void wakeSync(const QString& slot);

    AppContainer& _app;
    ShellLookup _screen;
    TrayHooks _hooks;
    Handoff _handoff;
};

} // namespace orbvane
