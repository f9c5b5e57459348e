/*
 * Mirrors the stored server list and keeps a failed read as an exception for state() to rethrow. A
 * write that throws reaches its caller and leaves the list and any kept error as they were.
 */
#include "core/vpn/servers_notifier.h"

#include "core/storage/server_repository.h"

namespace orbvane {

ServersNotifier::ServersNotifier(ServerRepository& repository, QObject* parent)
    : ValueNotifier(ServerList(), parent), _repository(repository)
{
    try {
        publish(_repository.getAll());
    } catch (...) {
        _buildError = std::current_exception();
    }
}

const ServerList& ServersNotifier::state() const
{
    if (_buildError)
        std::rethrow_exception(_buildError);
    return ValueNotifier::state();
}

void ServersNotifier::reload()
{
    try {
        publishStored(_repository.getAll());
    } catch (...) {
        _buildError = std::current_exception();
        // No new list is published here, so listeners are told by hand and meet the error in
        // state().
        emit changed();
    }
}

void ServersNotifier::publishStored(ServerList servers)
{
    // Cleared before publishing, so a listener reading state() when notified gets the list, not
    // the old error.
    _buildError = nullptr;
    publish(std::move(servers));
}

QCoro::Task<void> ServersNotifier::add(Server server)
{
    publishStored(co_await _repository.add(std::move(server)));
}

QCoro::Task<void> ServersNotifier::update(Server server)
{
    publishStored(co_await _repository.update(std::move(server)));
}

QCoro::Task<void> ServersNotifier::remove(QString id)
{
    publishStored(co_await _repository.remove(std::move(id)));
}

} // namespace orbvane
