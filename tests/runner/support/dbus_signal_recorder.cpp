/*
 * Gathers D-Bus signals for a test: the constructor subscribes, and record() appends the first
 * argument of each message.
 */
#include "tests/runner/support/dbus_signal_recorder.h"

namespace orbvane::test {

DbusSignalRecorder::DbusSignalRecorder(QDBusConnection bus, const QString& path, const QString& interface,
                                       const QString& member)
{
    // The empty service name accepts the signal from whichever sender.
    bus.connect({}, path, interface, member, this, SLOT(record(QDBusMessage)));
}

void DbusSignalRecorder::record(const QDBusMessage& message)
{
    // value(0) yields an empty string instead of failing when a signal has no arguments.
    arguments.append(message.arguments().value(0).toString());
}

} // namespace orbvane::test
