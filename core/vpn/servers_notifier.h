#pragma once

#include "core/models/server.h"
#include "core/util/value_notifier.h"

#include <QCoroTask>

#include <exception>

namespace orbvane {

class ServerRepository;

// The app's published server list. Every change goes through it: it awaits
// the store and then publishes exactly what was stored.
class ServersNotifier : public ValueNotifier<ServerList> {
public:
    // Reads the stored list. When that fails, state() rethrows the failure
    // until an operation succeeds or reload() reads the list.
    explicit ServersNotifier(ServerRepository& repository, QObject* parent = nullptr);

    const ServerList& state() const;
    void reload();

    QCoro::Task<void> add(Server server);
    QCoro::Task<void> update(Server server);
    QCoro::Task<void> remove(QString id);

private:
    void publishStored(ServerList servers);

    ServerRepository& _repository;
    std::exception_ptr _buildError;
};

} // namespace orbvane
