#pragma once

#include "core/util/value_notifier.h"
#include "core/vpn/oem_info.h"

#include <QCoroTask>

namespace orbvane {

class VpnPlatformChannel;

// The firmware-advice row of the settings without widgets: shown only on
// firmware the runner calls aggressive. A runner that does not answer
// ("getOemInfo" missing, as on this desktop) leaves it hidden.
class OemHelperModel : public ValueNotifier<OemInfo> {
    Q_OBJECT
public:
    explicit OemHelperModel(VpnPlatformChannel& channel, QObject* parent = nullptr);

    bool shown() const { return state().aggressive; }
    QCoro::Task<void> load();

private:
    VpnPlatformChannel& _channel;
};

} // namespace orbvane
