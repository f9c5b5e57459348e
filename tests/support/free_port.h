#pragma once

#include <QString>
#include <QtGlobal>

class QProcess;

namespace orbvane::test {

// A loopback TCP port nothing listens on at the moment of asking.
quint16 freeLoopbackPort();
// An http base address on that port: a server that refuses connections.
QString closedLoopbackBase();
// Waits until a program that was started to listen on a loopback port
// takes connections there. python3 may take seconds to start on a busy
// machine, so the wait lasts while the program runs, a minute at most.
// False when it ended or never listened.
bool waitUntilListening(QProcess& program, quint16 port);

} // namespace orbvane::test
