#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>

namespace orbvane {

class RoutingRepository;

// The ids of servers recently found dead, in stored order. A dead mark
// expires by itself after 30 minutes, but the published set changes only on
// mark() or reload().
class ServerLivenessNotifier : public QObject {
    Q_OBJECT
public:
    explicit ServerLivenessNotifier(RoutingRepository& routing, QObject* parent = nullptr);

    const QStringList& state() const { return _dead; }
    void reload();
    // Records the server as dead or alive and republishes the set; an
    // empty id does nothing.
    QCoro::Task<void> mark(QString serverId, bool dead);

signals:
    void changed();

private:
    RoutingRepository& _routing;
    QStringList _dead;
};

} // namespace orbvane
