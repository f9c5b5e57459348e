#pragma once

#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace orbvane {

class TimerHandle;
class TimerSource;
class VpnPlatformChannel;

struct BatteryTileView {
    enum class Look { loading, ok, miui, throttled };
    // Whether the system leaves the app's background work alone; none until
    // the runner answered.
    std::optional<bool> ignoring;
    bool isMiui = false;
    Look look = Look::loading;
    QString title;
    QString subtitle;
    bool tappable = true;
    friend bool operator==(const BatteryTileView&, const BatteryTileView&) = default;
};

// The battery-saver row of the settings without widgets. It reads the
// runner's answer when created and again whenever the app becomes active
// (at once and 1,500 ms later).
class BatteryTileModel : public ValueNotifier<BatteryTileView> {
    Q_OBJECT
public:
    static constexpr qint64 kSecondLookMs = 1500;

    BatteryTileModel(VpnPlatformChannel& channel, TimerSource& timers, AppLocalizations texts,
                     QObject* parent = nullptr);
    ~BatteryTileModel() override;

    QCoro::Task<void> refresh();
    QCoro::Task<void> loadOem();
    // The app came back to the foreground.
    void appBecameActive();
    // The tap: asks the system to leave the app alone, then looks again.
    QCoro::Task<void> request();

private:
    void show(BatteryTileView view);

    VpnPlatformChannel& _channel;
    TimerSource& _timers;
    AppLocalizations _texts;
    std::unique_ptr<TimerHandle> _secondLook;
};

} // namespace orbvane
