/*
 * Picks loopback ports by binding to port 0 and waits for a child program to accept on one. A
 * picked port is free again on return, so use it soon.
 */
#include "tests/support/free_port.h"

#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace orbvane::test {

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString closedLoopbackBase()
{
    return QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort());
}

bool waitUntilListening(QProcess& program, quint16 port)
{
    // True here means the time ran out. The predicate also stops the wait when the program exits,
    // which the last state check tells apart.
    const bool ended = !QTest::qWaitFor(
        [&] {
            if (program.state() == QProcess::NotRunning)
                return true;
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(1000);
        },
        60'000);
    return !ended && program.state() == QProcess::Running;
}

} // namespace orbvane::test
