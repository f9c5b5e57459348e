/*
 * Publishes the service's log lines as a LogsView. A read first marks the present view as loading
 * with its lines kept, then replaces it with the answer.
 */
#include "features/settings/logs_model.h"

#include "core/vpn/vpn_platform_channel.h"

#include <QPointer>

namespace orbvane {

LogsModel::LogsModel(VpnPlatformChannel& channel, QObject* parent)
    : ValueNotifier<LogsView>({}, parent), _channel(channel)
{
}

QCoro::Task<void> LogsModel::refresh()
{
    // The model can be destroyed during the wait, so what follows goes through SELF.
    QPointer<LogsModel> self(this);
    LogsView loading = state();
    loading.loading = true;
    publish(std::move(loading));
    auto reading = _channel.getLogs();
    QStringList lines = co_await std::move(reading);
    if (self)
        self->publish({std::move(lines), false});
}

QString LogsModel::copyText() const
{
    return state().lines.join(QLatin1Char('\n'));
}

QCoro::Task<void> LogsModel::clear()
{
    QPointer<LogsModel> self(this);
    auto clearing = _channel.clearLogs();
    co_await std::move(clearing);
    if (!self)
        co_return;
    auto reading = refresh();
    co_await std::move(reading);
}

QChar LogsModel::extractLevel(const QString& line)
{
    // "A E x" has its blank at 1 and gives E; "A E" ends right after the letter and gives I.
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0 || blank + 2 >= line.size())
        return QLatin1Char('I');
    const QChar level = line.at(blank + 1);
    if (level == QLatin1Char('E') || level == QLatin1Char('W'))
        return level;
    return QLatin1Char('I');
}

} // namespace orbvane
