/*
 * Works out the battery row's look and texts from two facts, whether the app is exempt and whether
 * the device is MIUI. Both facts live in the published view: each coroutine copies the current
 * state, changes its own fact and hands the copy to show(), which derives the rest again. The two
 * answers may therefore arrive in either order.
 */
#include "features/settings/battery_tile_model.h"

#include "core/diagnostics/error_reporter.h"
#include "core/util/timer_source.h"
#include "core/vpn/vpn_platform_channel.h"

#include <QPointer>

namespace orbvane {

BatteryTileModel::BatteryTileModel(VpnPlatformChannel& channel, TimerSource& timers, AppLocalizations texts,
                                   QObject* parent)
    : ValueNotifier<BatteryTileView>({}, parent), _channel(channel), _timers(timers), _texts(std::move(texts))
{
    show({});
}

BatteryTileModel::~BatteryTileModel() = default;

// The order of the tests matters. A missing answer wins over everything, so a known MIUI device
// still shows "loading"; isMiui counts only once the answer is false. Only the exempt state turns
// tapping off.
void BatteryTileModel::show(BatteryTileView view)
{
    view.title = _texts.batteryTitle();
    view.tappable = true;
    if (!view.ignoring) {
        view.look = BatteryTileView::Look::loading;
        view.subtitle = _texts.batteryLoading();
    } else if (*view.ignoring) {
        view.look = BatteryTileView::Look::ok;
        view.subtitle = _texts.batteryOk();
        view.tappable = false;
    } else if (view.isMiui) {
        view.look = BatteryTileView::Look::miui;
        view.subtitle = _texts.batteryUnknownMiui();
    } else {
        view.look = BatteryTileView::Look::throttled;
        view.subtitle = _texts.batteryOn();
    }
    publish(std::move(view));
}

QCoro::Task<void> BatteryTileModel::refresh()
{
    // The model may be deleted while the channel answers, so the guard is tested before any member
    // is used again.
    QPointer<BatteryTileModel> self(this);
    auto asking = _channel.isIgnoringBatteryOptimizations();
    const bool ignoring = co_await std::move(asking);
    if (!self)
        co_return;
    // The state is copied after the wait, not before it, so that a change loadOem() published
    // meanwhile is not overwritten.
    BatteryTileView view = state();
    view.ignoring = ignoring;
    show(std::move(view));
}

QCoro::Task<void> BatteryTileModel::loadOem()
{
    QPointer<BatteryTileModel> self(this);
    auto asking = _channel.oemInfo();
    const OemInfo info = co_await std::move(asking);
    if (!self)
        co_return;
    BatteryTileView view = state();
    view.isMiui = info.isMiui;
    show(std::move(view));
}

void BatteryTileModel::appBecameActive()
{
    ErrorReporter::runDetached(refresh());
    _secondLook = _timers.oneShot(kSecondLookMs, [this] { ErrorReporter::runDetached(refresh()); });
}

QCoro::Task<void> BatteryTileModel::request()
{
    QPointer<BatteryTileModel> self(this);
    auto asking = _channel.requestIgnoreBatteryOptimizations();
    co_await std::move(asking);
    if (!self)
        co_return;
    // The request itself changes nothing in the view; what the row shows comes from this new
    // reading.
    auto reading = refresh();
    co_await std::move(reading);
}

} // namespace orbvane
