#include "core/vpn/servers_notifier.h"

#include "core/storage/server_repository.h"

namespace orbvane {

ServersNotifier::ServersNotifier(ServerRepository& repository, QObject* parent)
    : QObject(parent), _repository(repository)
{
    try {
        _state = _repository.getAll();
    } catch (...) {
        _buildError = std::current_exception();
    }
}

const ServerList& ServersNotifier::state() const
{
    if (_buildError)
        std::rethrow_exception(_buildError);
    return _state;
}

void ServersNotifier::reload()
{
    try {
        auto servers = _repository.getAll();
        _buildError = nullptr;
        publish(std::move(servers));
    } catch (...) {
        _buildError = std::current_exception();
        emit changed();
    }
}

void ServersNotifier::publish(ServerList servers)
{
    _state = std::move(servers);
    _buildError = nullptr;
    emit changed();
}

QCoro::Task<void> ServersNotifier::add(Server server)
{
    publish(co_await _repository.add(std::move(server)));
}

QCoro::Task<void> ServersNotifier::update(Server server)
{
    publish(co_await _repository.update(std::move(server)));
}

QCoro::Task<void> ServersNotifier::remove(QString id)
{
    publish(co_await _repository.remove(std::move(id)));
}

} // namespace orbvane
