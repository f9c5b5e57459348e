/*
 * Runs a dbus-daemon as a child process, learns its address from the first line it prints, and
 * closes the named connections before killing it.
 */
#include "tests/runner/support/private_session_bus.h"

namespace orbvane::test {

PrivateSessionBus::PrivateSessionBus()
{
    // --nofork keeps the daemon a direct child, so kill() reaches it.
    _daemon.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // If the daemon does not start or stays silent, the address remains empty and connections
    // fail.
    if (_daemon.waitForStarted(5000) && _daemon.waitForReadyRead(5000))
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString& name : _names)
        QDBusConnection::disconnectFromBus(name);
    _daemon.kill();
    _daemon.waitForFinished(5000);
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    _names.append(name);
    return QDBusConnection::connectToBus(_address, name);
}

} // namespace orbvane::test
