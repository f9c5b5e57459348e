#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

class QAbstractSocket;

namespace orbvane {

// Connects the socket and completes as soon as it is connected, refused or
// failed, or the limit passed (then the attempt is aborted). True when
// connected.
QCoro::Task<bool> connectWithin(QAbstractSocket& socket, QString host, int port, std::chrono::milliseconds limit);

} // namespace orbvane
