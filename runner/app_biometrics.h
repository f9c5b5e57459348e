#pragma once

#include "channel/method_call.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace orbvane {

class Authenticator;
class ChannelMessenger;
class MethodChannel;

// Serves "pro.pellary.connect/app_biometrics" for the app lock: whether the
// desktop can authenticate the user, one authentication with a reason, and
// cancelling it. Owned by the main window.
//
//   "available"     → bool
//   "authenticate"  {"reason": text} → bool, when the authentication ends;
//                   a second one ends the first (answered false)
//   "cancel"        → true, at once
//
// Failures are never reported as such: they answer false and the app stays
// locked.
class AppBiometrics : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannelName = "pro.pellary.connect/app_biometrics";

    // `authenticator` must outlive this object.
    explicit AppBiometrics(Authenticator& authenticator, QObject* parent = nullptr);
    ~AppBiometrics() override;

    // Installs the handler on `messenger`'s end of the channel. Calls that
    // come after this object has gone answer false.
    void registerWith(ChannelMessenger& messenger);

private:
    QCoro::Task<QVariant> handle(MethodCall call);
    QCoro::Task<QVariant> authenticate(MethodCall call);
    void cancel();

    Authenticator& _authenticator;
    std::unique_ptr<MethodChannel> _channel;
    // Tells the running authentication from ones it replaced.
    quint64 _running = 0;
    quint64 _started = 0;
};

} // namespace orbvane
