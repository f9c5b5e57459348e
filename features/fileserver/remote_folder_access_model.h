#pragma once

#include "core/util/value_notifier.h"
#include "features/fileserver/active_file_server_watch.h"
#include "features/fileserver/file_server_panel_deps.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <optional>

namespace orbvane {

class ActiveSlotIdNotifier;
class CoreServices;
class PanelQuestions;

// What the remote-access block reads and drives: the active slot's file
// server, and its account, which the server follows and syncs with.
struct RemoteFolderAccessModelDeps {
    CoreServices& core;
    ActiveSlotIdNotifier& activeSlotId;
    // The active slot's account record; follows activeSlotId.
    FutureProvider<std::optional<BillingAccount>>& activeAccount;
    SlotAccountLookup account;
};

// The sync row's subtitle: progress while a pass runs, else the last
// outcome (with the error and rescan buttons when it left errors), else
// the explanation.
struct SyncSubtitle {
    QString text;
    // While syncing: the bar's value, none for a running bar without one.
    bool syncing = false;
    std::optional<double> progress;
    // Lines the text may take (2, or 3 for the outcomes that need acting).
    int maxLines = 2;
    bool errorTone = false;
    // "Errors (N)" with the count, and the rescan button, only with errors.
    int errors = 0;
    bool rescan = false;

    friend bool operator==(const SyncSubtitle&, const SyncSubtitle&) = default;
};

// One address card of the block: its label and the plain address.
struct AccessAddress {
    QString label;
    QString url;

    friend bool operator==(const AccessAddress&, const AccessAddress&) = default;
};

// What the remote-access block shows.
struct RemoteFolderAccessView {
    bool running = false;
    bool internet = false;
    bool internetEnabled = false;
    // The sync switch (none unless running with remote access on).
    std::optional<bool> sync;
    // Off when the account does not know this device: the switch could not
    // turn sync on, so it is not offered.
    bool syncEditable = false;
    bool syncSpinning = false;
    SyncSubtitle syncSubtitle;
    QStringList syncErrors;
    bool trashTile = false;
    std::optional<QString> error;
    // The local addresses (the first heads a collapsed row when there are
    // two or more), then the remote one.
    QList<AccessAddress> cards;
    int lanCount = 0;
    bool noAddress = false;
    QString username;
    QString password;

    friend bool operator==(const RemoteFolderAccessView&, const RemoteFolderAccessView&) = default;
};

// The card about remote access to the active slot's folder: open and
// close access, access over the internet, device sync with its status,
// the trash, the addresses, and a new password after a question.
class RemoteFolderAccessModel : public ValueNotifier<RemoteFolderAccessView> {
    Q_OBJECT
public:
    static constexpr qint64 kSmallSyncBytes = 256 * 1024;

    RemoteFolderAccessModel(const RemoteFolderAccessModelDeps& deps, AppLocalizations texts, PanelQuestions& questions,
                            QObject* parent = nullptr);

    // The stopped server: a default folder when it has none, then started.
    QCoro::Task<void> openAccess();
    QCoro::Task<void> closeAccess();
    QCoro::Task<void> setInternet(bool on);
    // Switching on also asks for a forced sync with the account's devices.
    QCoro::Task<void> setSync(bool on);
    QCoro::Task<void> rescanAll();
    // Asks, then makes a new password on yes.
    QCoro::Task<void> changePassword();

    static SyncSubtitle syncSubtitle(const AppLocalizations& texts, const FileServerState& state);

signals:
    void snack(const QString& text);

private:
    void publishView();

    RemoteFolderAccessModelDeps _deps;
    ActiveFileServerWatch _watch;
    AppLocalizations _texts;
    PanelQuestions& _questions;
};

} // namespace orbvane
