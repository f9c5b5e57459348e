/*
 * Lists the relay hosts of the active slot and carries out the user's choice. A measured host and
 * one picked by hand end the same way: the host is sent to the account, then finish() closes the
 * view and emits the confirmation. Requests that come during a measurement or after closing are
 * ignored. The view is rebuilt from the controller each time, so it follows the watched file
 * server.
 */
#include "features/fileserver/relay_picker_model.h"

#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/network/billing_api_service.h"
#include "features/container/app_container.h"

#include <QPointer>

namespace orbvane {

RelayPickerModel::RelayPickerModel(AppContainer& container, AppLocalizations texts, QObject* parent)
    : ValueNotifier(RelayPickerView(), parent), _container(container), _watch(container), _texts(std::move(texts))
{
    connect(&_watch, &ActiveFileServerWatch::changed, this, &RelayPickerModel::publishView);
    publishView();
}

QCoro::Task<void> RelayPickerModel::refreshRelays()
{
    // The model can be destroyed while the request runs, so its members are touched afterwards
    // only if this pointer is still set.
    QPointer<RelayPickerModel> self(this);
    auto refreshing = storeAccountRelays(_container.core().billing(), &_watch.controller());
    co_await std::move(refreshing);
    if (self)
        publishView();
}

QCoro::Task<void> RelayPickerModel::storeAccountRelays(BillingApiService& billing,
                                                       QPointer<FileServerController> controller)
{
    try {
        auto fetching = billing.getFsRelays();
        const QList<FsRelay> relays = co_await std::move(fetching);
        // The controller is checked after the wait because it may be gone by then. An empty answer
        // is not stored, so it cannot wipe the known relays.
        if (!relays.isEmpty() && controller) {
            auto storing = controller->setFsRelays(relays);
            co_await std::move(storing);
        }
    } catch (const std::exception&) {
        // The stored list stays.
    }
}

QCoro::Task<void> RelayPickerModel::detect()
{
    if (_detecting || _closed)
        co_return;
    QPointer<RelayPickerModel> self(this);
    // Set before the first wait, so a detect() or choose() that arrives during the measurement
    // returns at its check.
    _detecting = true;
    publishView();
    auto measuring = _watch.controller().detectFastestRelay();
    const QString host = co_await std::move(measuring);
    auto pushing = pushToServer(host);
    co_await std::move(pushing);
    if (self)
        finish(host);
}

// The host is taken by value so that the coroutine owns it across its waits; the sheet's tile that
// passed it may be deleted meanwhile.
QCoro::Task<void> RelayPickerModel::choose(QString host)
{
    if (_detecting || _closed)
        co_return;
    QPointer<RelayPickerModel> self(this);
    auto selecting = _watch.controller().selectRelay(host);
    co_await std::move(selecting);
    auto pushing = pushToServer(host);
    co_await std::move(pushing);
    if (self)
        finish(host);
}

QCoro::Task<void> RelayPickerModel::pushToServer(QString host)
{
    try {
        auto sending = _container.core().billing().updateFsSettings(_watch.slotId(), std::nullopt, host);
        co_await std::move(sending);
    } catch (const std::exception&) {
        // The local choice stands.
    }
}

void RelayPickerModel::finish(const QString& host)
{
    // Calls of choose() can overlap; the first to get here closes the picker, and the others
    // return without a second confirmation.
    if (_closed)
        return;
    _closed = true;
    publishView();
    emit snack(_texts.fsServerSaved(host));
}

void RelayPickerModel::publishView()
{
    RelayPickerView view;
    view.detecting = _detecting;
    view.closed = _closed;
    const FileServerController& controller = _watch.controller();
    view.hosts = controller.relayHosts();
    const QString preferred = controller.preferredRelayHost();
    // An explicit preference wins over the relay in the controller's state. With hosts a and b, no
    // preference and b in the state, b is checked; with c in the state, no host is.
    const QString selected = preferred.isEmpty() ? controller.state().remoteRelayHost : preferred;
    view.checked = view.hosts.contains(selected) ? selected : QString();
    publish(view);
}

} // namespace orbvane
