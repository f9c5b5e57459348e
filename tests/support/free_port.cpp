#include "tests/support/free_port.h"

#include <QHostAddress>
#include <QTcpServer>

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

} // namespace orbvane::test
