#pragma once

#include "core/models/server.h"

#include <QCoroTask>
#include <QObject>

#include <exception>

namespace orbvane {

class ServerRepository;

// The app's published server list. Every change goes through it: it awaits
// the store and then publishes exactly what was stored.
class ServersNotifier : public QObject {
    Q_OBJECT
public:
    // Reads the stored list. When that fails, state() rethrows the failure
    // until an operation succeeds or reload() reads the list.
    explicit ServersNotifier(ServerRepository& repository, QObject* parent = nullptr);

    const ServerList& state() const;
    void reload();

    QCoro::Task<void> add(Server server);
    QCoro::Task<void> update(Server server);
    QCoro::Task<void> remove(QString id);

signals:
    void changed();

private:
    void publish(ServerList servers);

    ServerRepository& _repository;
    ServerList _state;
    std::exception_ptr _buildError;
};

} // namespace orbvane
