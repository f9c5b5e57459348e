#pragma once

#include "core/util/value_notifier.h"

#include <QChar>
#include <QCoroTask>
#include <QStringList>

namespace orbvane {

class VpnPlatformChannel;

struct LogsView {
    // The last answer, oldest first.
    QStringList lines;
    bool loading = true;
    friend bool operator==(const LogsView&, const LogsView&) = default;

    bool canCopy() const { return !lines.isEmpty(); }
    bool canClear() const { return !lines.isEmpty(); }
};

// The logs page without widgets: the VPN service's recent lines as the
// runner hands them over, read when the page opens, after a clear and on
// the refresh action. Overlapping reads are not prevented: each answer
// replaces the lines, the last to arrive wins.
class LogsModel : public ValueNotifier<LogsView> {
    Q_OBJECT
public:
    explicit LogsModel(VpnPlatformChannel& channel, QObject* parent = nullptr);

    QCoro::Task<void> refresh();
    // The lines joined by "\n", oldest first, no line end after the last.
    QString copyText() const;
    // Clears the service's log, then reads it again; a failing clear skips
    // the read.
    QCoro::Task<void> clear();

    // The level letter of LINE: the character after its first blank when
    // it is "E", "W" or "I" and at least one more character follows; else
    // "I".
    static QChar extractLevel(const QString& line);

private:
    VpnPlatformChannel& _channel;
};

} // namespace orbvane
