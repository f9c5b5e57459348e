#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace orbvane::test {

// A dbus-daemon of the test's own (the session configuration), ended with
// the object; connections to it are made by name.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const QString& address() const { return _address; }
    // A new connection under `name`; disconnected again with the bus.
    QDBusConnection connect(const QString& name);

private:
    QProcess _daemon;
    QString _address;
    QStringList _names;
};

} // namespace orbvane::test
