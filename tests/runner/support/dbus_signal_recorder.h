#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

namespace orbvane::test {

// Records the one string argument of every signal `member` on `path` and
// `interface` that reaches `bus`.
class DbusSignalRecorder : public QObject {
    Q_OBJECT
public:
    DbusSignalRecorder(QDBusConnection bus, const QString& path, const QString& interface, const QString& member);

    QStringList arguments;

private slots:
    void record(const QDBusMessage& message);
};

} // namespace orbvane::test
