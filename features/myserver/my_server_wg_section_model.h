#pragma once

#include "core/util/value_notifier.h"
#include "features/myserver/my_server_questions.h"
#include "features/myserver/own_server_power_view.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

namespace orbvane {

class Platform;
class PreferenceStore;
class WgServerPort;

// One client device of the WireGuard server.
struct MyServerWgDeviceView {
    QString publicKey;
    QString title;
    // The address, with " • " and the full-tunnel text when it is on.
    QString subtitle;
    bool fullTunnel = false;
    // Its configuration text; none until the server has keys and an
    // external address.
    std::optional<QString> conf;

    friend bool operator==(const MyServerWgDeviceView&, const MyServerWgDeviceView&) = default;
};

// What the my-server page's WireGuard section shows.
struct MyServerWgSectionView {
    bool open = false;
    OwnServerPowerView power;
    QList<MyServerWgDeviceView> devices;
    // "<subnet> → <address>", none until known.
    std::optional<QString> route;
    // The port with " • UDP", the MTU, the tunnel subnet and the home
    // subnet ("—" when empty).
    QString port;
    QString mtu;
    QString subnet;
    QString home;
    bool autostart = false;
    bool allowLan = true;
    // Every action is off while the server works.
    bool busy = false;

    friend bool operator==(const MyServerWgSectionView&, const MyServerWgSectionView&) = default;
};

// What the WireGuard section's model reads and drives: the server, the
// stored open state of the section and the clipboard.
struct MyServerWgSectionModelDeps {
    WgServerPort& wgServer;
    PreferenceStore& preferences;
    Platform& platform;
};

// The WireGuard section of the my-server page over the WireGuard server
// port in its deps.
class MyServerWgSectionModel : public ValueNotifier<MyServerWgSectionView> {
public:
    MyServerWgSectionModel(MyServerWgSectionModelDeps deps, AppLocalizations texts,
                           std::shared_ptr<MyServerQuestions> dialogs, QObject* parent = nullptr);

    // After the first frame: refreshes the server, then asks for the route
    // hint, once.
    QCoro::Task<void> firstFrameShown();
    void setOpen(bool open);

    QCoro::Task<void> pressPower();
    QCoro::Task<void> addDevice();
    QCoro::Task<void> renameDevice(QString publicKey);
    QCoro::Task<void> deleteDevice(QString publicKey);
    QCoro::Task<void> setFullTunnel(QString publicKey, bool value);
    void copy(const QString& text);
    QCoro::Task<void> showDeviceQr(QString publicKey);
    QCoro::Task<void> editPort();
    QCoro::Task<void> editMtu();
    QCoro::Task<void> setAutostart(bool on);
    QCoro::Task<void> setAllowLan(bool allow);
    QCoro::Task<void> regenerateKeys();

    // The number dialogs; Save is refused outside 1..65535 and 1280..1500.
    FormPrompt portPrompt() const;
    FormPrompt mtuPrompt() const;

private:
    void rebuild();
    std::optional<WgPeer> peer(const QString& publicKey) const;

    MyServerWgSectionModelDeps _deps;
    AppLocalizations _texts;
    std::shared_ptr<MyServerQuestions> _dialogs;
    bool _expanded = false;
    // The user expanded or collapsed it: a running server no longer opens it.
    bool _toggled = false;
    std::optional<QPair<QString, QString>> _route;
    bool _started = false;
};

} // namespace orbvane
