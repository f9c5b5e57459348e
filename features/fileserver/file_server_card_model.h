#pragma once

#include "core/util/value_notifier.h"
#include "features/fileserver/active_file_server_watch.h"
#include "features/fileserver/file_server_panel_deps.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace orbvane {

class ActiveSlotIdNotifier;
class BillingApiService;
class CoreServices;
class Platform;
class QuickButtonNotifier;
class RemoteAccessAutoStartNotifier;
struct BillingAccountDevice;

// What the "My folder" card reads and drives: the active slot's file
// server, its account (read, followed, renamed in, told the password), the
// launch option and the folder's floating button.
struct FileServerCardModelDeps {
    CoreServices& core;
    ActiveSlotIdNotifier& activeSlotId;
    BillingApiService& billing;
    // The active slot's account record; follows activeSlotId.
    FutureProvider<std::optional<BillingAccount>>& activeAccount;
    SlotAccountLookup account;
    // After the account record may have changed: its next user fetches it
    // again (the active slot's record in both providers).
    std::function<void()> invalidateActiveAccount;
    RemoteAccessAutoStartNotifier& remoteAccessAutoStart;
    // The active slot's switch of the folder's floating button.
    QuickButtonNotifier& remoteFloating;
};

// What the "My folder" card shows, already in the catalogue's words.
struct FileServerCardView {
    bool floatingButton = false;
    bool running = false;
    // The access switch: its value, whether it reacts, and its texts.
    bool access = false;
    bool accessEnabled = false;
    QString accessTitle;
    QString accessSubtitle;
    // The remote switch, drawn at `remoteOpacity`.
    bool remote = false;
    bool remoteEnabled = false;
    double remoteOpacity = 0.4;
    QString remoteSubtitle;
    bool autoStart = false;
    int autoOff = 0;
    // This device's name in the account; none when the account names no
    // current device.
    std::optional<QString> deviceName;
    std::optional<qint64> deviceId;
    std::optional<QString> error;
    QString rootPath;
    // The three fields as typed, and whether the password is hidden.
    QString username;
    QString password;
    QString port;
    bool passwordHidden = true;
    // The server's credentials as configured, for the address cards.
    QString configUsername;
    QString configPassword;
    // Connection section (while running): the local addresses, the remote
    // link when remote access is on, the relay row's host and the
    // unreachable relay's host.
    QStringList lan;
    QString remoteUrl;
    QString relay;
    std::optional<QString> banner;

    friend bool operator==(const FileServerCardView&, const FileServerCardView&) = default;
};

// The settings card of the active slot's file server: start and stop,
// remote access, launch and auto-off options, this device's name in the
// account, the shared folder, the credentials and the addresses. It owns
// only the three fields being edited; everything else is the controller's.
class FileServerCardModel : public ValueNotifier<FileServerCardView> {
    Q_OBJECT
public:
    FileServerCardModel(const FileServerCardModelDeps& deps, AppLocalizations texts, Platform& platform,
                        QObject* parent = nullptr);

    // After the first frame: the default folder, the shares' agents, the
    // account's relay list, and a password push still owed to the account.
    QCoro::Task<void> firstFrame();

    QCoro::Task<void> toggle();
    QCoro::Task<void> setRemote(bool on);
    QCoro::Task<void> setAutoStart(bool on);
    QCoro::Task<void> setAutoOff(int minutes);
    QCoro::Task<void> toggleFloatingButton();

    void setUsername(const QString& text);
    void setPassword(const QString& text);
    void setPort(const QString& text);
    void setPasswordHidden(bool hidden);
    // A new random password in the field, shown; nothing is stored.
    QString generatePassword();
    QCoro::Task<void> saveCredentials();
    QCoro::Task<void> pickFolder();
    // The dialog's answer for this device's new name (none: cancelled).
    QCoro::Task<void> renameCurrentDevice(std::optional<QString> name);

    // "Turn on access above first", or the running server's remote texts.
    static QString remoteSubtitle(const AppLocalizations& texts, const FileServerState& state);

signals:
    void snack(const QString& text);

private:
    void publishView();
    // Sends the password to the account; false when that failed.
    QCoro::Task<bool> pushPassword(QString password);

    FileServerCardModelDeps _deps;
    ActiveFileServerWatch _watch;
    AppLocalizations _texts;
    Platform& _platform;
    QString _username;
    QString _password;
    QString _port;
    bool _passwordHidden = true;
};

} // namespace orbvane
