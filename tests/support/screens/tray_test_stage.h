#pragma once

#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/tray/tray_hooks.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations.h"
#include "tests/support/fake_runner.h"
#include "tests/support/scoped_env.h"
#include "tests/support/screens/app_container_fixture.h"
#include "tests/support/scripted_capture_services.h"
#include "theme/theme_scope.h"

#include <QStackedWidget>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <nlohmann/json.hpp>

namespace orbvane::test {

// What the tray bridge, the overlay actions and the intake are tested
// over: the app's container (account server unreachable), a fake runner,
// scripted capture services, account slots with folders under a temporary
// folder, and a stand-in for the shown screen (a snack-bar host, a page
// stack, the router) that tests can take away ("not mounted"). Operations
// and notices are recorded as "name {args}" and "key@where". HOME is a
// folder of the stage where no default folder can be made (see
// homeWithoutDefaultFolders), so a slot without a folder stays without.
// Points HOME and the XDG folders at HOME_DIR, where files stand in the
// way of every default shared folder of SLOT_IDS (and of "Documents"), so
// a file server never makes one in the user's home.
void homeWithoutDefaultFolders(ScopedEnv& env, const QString& homeDir, const QStringList& slotIds);

class TrayTestStage {
public:
    TrayTestStage();
    ~TrayTestStage();

    ScopedEnv env;
    AppContainerFixture app;
    FakeRunner runner{app.messenger.platformEnd()};
    QTemporaryDir dir;
    QStringList operations;
    QStringList notices;
    bool screenShown = true;

    // Slots IDS in order ("L" the first, legacy one), ACTIVE the active one;
    // each id in FOLDERS gets a folder DIR/ID. Call before any slot's file
    // server is used.
    void useSlots(const QStringList& ids, const QString& active, const QStringList& folders);
    QString folderOf(const QString& id) const { return dir.filePath(id); }
    void pref(const QString& key, const nlohmann::ordered_json& value);
    // The per-slot key of KEY for ID (the bare key for the first slot).
    QString scoped(const QString& key, const QString& id) const;
    // Capture services played from SCRIPT (ScriptedCaptureServices).
    ScriptedCaptureServices& capture(const nlohmann::ordered_json& script);
    TrayHooks hooks();
    ShellLookup shell();
    const ScreenContext& screen() const { return _screen; }
    SnackBarHost& snackBars() { return _snackBars; }
    PageStack& pages() { return _pages; }
    // The arguments of the runner's calls of METHOD, in order.
    QList<QVariantMap> callsOf(const QString& method) const;
    // Queued work runs (replies, deferred listeners).
    void settle();

private:
    QString _legacy = QStringLiteral("L");
    QWidget _window;
    ThemeScope _theme{_window};
    SnackBarHost _snackBars{_window, app.timers};
    QStackedWidget* _stack;
    PageStack _pages;
    AppLocalizations _texts;
    ScreenContext _screen;
};

} // namespace orbvane::test
