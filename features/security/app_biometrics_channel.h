#pragma once

#include "channel/method_channel.h"

#include <QCoroTask>
#include <QString>

namespace orbvane {

class ChannelMessenger;

// The app's side of "pro.pellary.connect/app_biometrics", the runner's
// system biometric check. Nothing of it fails: a missing handler, an error
// answer or an answer that is not exactly true count as "no".
class AppBiometricsChannel {
public:
    static constexpr const char* kName = "pro.pellary.connect/app_biometrics";

    explicit AppBiometricsChannel(ChannelMessenger& messenger);

    // Whether the runner can run the check ("available").
    QCoro::Task<bool> available();
    // Runs one check showing REASON ("authenticate"); true only when the
    // user passed it.
    QCoro::Task<bool> authenticate(QString reason);
    // Ends a running check ("cancel").
    QCoro::Task<void> cancel();

private:
    QCoro::Task<bool> askTrue(QString method, QVariant arguments);

    MethodChannel _channel;
};

} // namespace orbvane
