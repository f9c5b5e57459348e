#pragma once

#include "channel/method_call.h"
#include "core/util/route_table.h"

#include <QObject>

#include <memory>

namespace orbvane {

class ChannelMessenger;
class LoginItem;
class MethodChannel;
class RunnerDefaults;

// The runner's side of "orbvane/vpn": answers the app's platform calls.
// Created once by the main window; lives as long as the process.
class VpnChannel : public QObject {
    Q_OBJECT
public:
    VpnChannel(ChannelMessenger& messenger, RunnerDefaults& defaults, const LoginItem& loginItem,
               QObject* parent = nullptr);
    ~VpnChannel() override;

    MethodChannel& channel() const { return *_channel; }

private:
    using Method = QVariant (VpnChannel::*)(const MethodCall&);
    static const RouteTable<QString, Method>& methods();

    // Throws MissingPluginException for a method the runner does not handle.
    QVariant handle(const MethodCall& call);
    QVariant setLaunchOnBoot(const MethodCall& call);
    QVariant setLaunchMinimized(const MethodCall& call);

    RunnerDefaults& _defaults;
    const LoginItem& _loginItem;
    std::unique_ptr<MethodChannel> _channel;
};

} // namespace orbvane
