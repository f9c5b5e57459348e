#pragma once

#include "core/routing/routing_state_notifier.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orbvane {

// The server new connections use: a server id, "__direct__", an automatic
// or a group id; none until the user picks one.
class DefaultServerNotifier : public RoutingStateNotifier<std::optional<QString>> {
public:
    explicit DefaultServerNotifier(RoutingRepository& repository, QObject* parent = nullptr);

    // Stores the id (none removes it) and publishes it exactly as given, also
    // where the repository reads it back otherwise ("__auto__" as
    // "__auto_foreign__").
    QCoro::Task<void> set(std::optional<QString> id);
};

} // namespace orbvane
