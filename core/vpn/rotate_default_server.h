#pragma once

#include <QCoroTask>
#include <QString>

namespace orbvane {

class ServersNotifier;
class VpnController;

// The home screen's refresh: moves to another foreign server and gives the
// text its snack bar shows.
QCoro::Task<QString> rotateDefaultServer(VpnController& controller, ServersNotifier& servers);

} // namespace orbvane
