#include "runner/daemon_operations.h"

#include "runner/daemon_installer.h"
#include "runner/helper_client.h"

#include <QStringList>
#include <QVariantMap>

#include <thread>

namespace orbvane {
namespace {

const QString kTimeout = QStringLiteral("ERR\ntimeout");
const QString kUnknownCommand = QStringLiteral("ERR\nunknown command");
const QString kOk = QStringLiteral("OK\n");

// The payload after "OK\n", or nothing for any other reply.
std::optional<QString> okPayload(const QString& reply)
{
    if (!reply.startsWith(kOk))
        return std::nullopt;
    return reply.mid(kOk.size());
}

} // namespace

DaemonOperations::DaemonOperations(HelperClient& helper, DaemonInstaller& installer, DaemonTimings timings)
    : _helper(helper), _installer(installer), _timings(timings)
{
}

bool DaemonOperations::connectOnce()
{
    return _helper.isConnected() || _helper.connect();
}

QString DaemonOperations::send(const QString& request, const QString& whenAbsent)
{
    return _helper.request(request, _timings.requestTimeout).value_or(whenAbsent);
}

QString DaemonOperations::retryOnOutdatedDaemon(const QString& request, const QString& reply, const QString& whenAbsent)
{
    // Only the daemon's exact answer: a reason or payload that merely
    // mentions the words must not set off an installation.
    if (reply != kUnknownCommand)
        return reply;
    if (!_installer.installDaemon())
        return reply;
    // The old connection leads to the daemon just replaced: the new one must
    // be reached afresh.
    _helper.close();
    for (int poll = 0; poll < _timings.installPolls; ++poll) {
        if (connectOnce())
            break;
        std::this_thread::sleep_for(_timings.pollInterval);
    }
    return send(request, whenAbsent);
}

DaemonAnswer DaemonOperations::prepare()
{
    if (_installer.ensureHelper())
        return DaemonAnswer::of(true);
    // Not a refusal: there is nothing to install, which the app tells the
    // user in other words than a denied permission.
    if (!_installer.hasBundle())
        return DaemonAnswer::failure(QString::fromLatin1(kNoHelperBundle), QStringLiteral("no helper bundle"));
    return DaemonAnswer::of(false);
}

DaemonAnswer DaemonOperations::getBootVpn()
{
    const QString off = QStringLiteral("0\n");
    if (!connectOnce())
        return DaemonAnswer::of(off);
    const QString reply = send(QStringLiteral("BOOTVPNGET"), kTimeout);
    // A daemon too old to know the command has no boot VPN.
    if (reply == kUnknownCommand)
        return DaemonAnswer::of(off);
    if (const auto payload = okPayload(reply))
        return DaemonAnswer::of(*payload);
    return DaemonAnswer::failure(QStringLiteral("boot_vpn_failed"));
}

DaemonAnswer DaemonOperations::setBootVpn(bool enabled)
{
    if (!_installer.ensureHelper())
        return DaemonAnswer::failure(QStringLiteral("no_helper"));
    const QString reply = send(DaemonRequests::bootVpnSet(enabled), kTimeout);
    if (okPayload(reply))
        return DaemonAnswer::of(QVariant());
    return DaemonAnswer::failure(QStringLiteral("boot_vpn_failed"));
}

DaemonAnswer DaemonOperations::startVpn(const DaemonRequests::StartVpn& request)
{
    const auto text = DaemonRequests::start(request);
    if (!text)
        return DaemonAnswer::failure(QStringLiteral("start_failed"), QStringLiteral("invalid_request"));
    if (!connectOnce())
        return DaemonAnswer::failure(QStringLiteral("no_helper"), QStringLiteral("helper not connected"));
    const QString reply = send(*text, kTimeout);
    if (reply.startsWith(QLatin1String("OK")))
        return DaemonAnswer::of(QVariant());
    return DaemonAnswer::failure(QStringLiteral("start_failed"), reply.mid(4));
}

DaemonAnswer DaemonOperations::stopVpn()
{
    // Without a connection of its own the runner could not stop a tunnel
    // that runs (started at boot, or by an earlier run of the runner).
    if (connectOnce())
        send(QStringLiteral("STOP"), {});
    return DaemonAnswer::of(QVariant());
}

DaemonAnswer DaemonOperations::getStatus()
{
    const QString disconnected = QStringLiteral("disconnected");
    if (!connectOnce())
        return DaemonAnswer::of(disconnected);
    const auto payload = okPayload(send(QStringLiteral("STATUS\nATTACH=1"), {}));
    return DaemonAnswer::of(payload.value_or(disconnected));
}

DaemonAnswer DaemonOperations::getLogs()
{
    const QString payload = okPayload(send(QStringLiteral("GETLOGS"), {})).value_or(QString());
    if (payload.isEmpty())
        return DaemonAnswer::of(QVariantList());
    QVariantList lines;
    for (const QString& line : payload.split(u'\n'))
        lines.append(line);
    return DaemonAnswer::of(lines);
}

DaemonAnswer DaemonOperations::clearLogs()
{
    send(QStringLiteral("CLEARLOGS"), {});
    return DaemonAnswer::of(QVariant());
}

DaemonAnswer DaemonOperations::xrayVersion()
{
    return DaemonAnswer::of(okPayload(send(QStringLiteral("XRAYVERSION"), {})).value_or(QString()));
}

DaemonAnswer DaemonOperations::keyPair(const QString& command, bool reinstallWhenOutdated)
{
    if (!connectOnce())
        return DaemonAnswer::of(QVariantMap());
    QString reply = send(command, {});
    if (reinstallWhenOutdated)
        reply = retryOnOutdatedDaemon(command, reply, {});
    const auto payload = okPayload(reply);
    if (!payload)
        return DaemonAnswer::of(QVariantMap());
    const QStringList keys = payload->split(u'\n');
    if (keys.size() < 2)
        return DaemonAnswer::of(QVariantMap());
    return DaemonAnswer::of(
        QVariantMap{{QStringLiteral("privateKey"), keys[0]}, {QStringLiteral("publicKey"), keys[1]}});
}

DaemonAnswer DaemonOperations::selfServerGenKeys()
{
    return keyPair(QStringLiteral("GENKEYS"), false);
}

DaemonAnswer DaemonOperations::selfServerWgGenKeys()
{
    return keyPair(QStringLiteral("WGKEYS"), true);
}

DaemonAnswer DaemonOperations::startOwnServer(const std::optional<QString>& request)
{
    const QString startFailed = QStringLiteral("start_failed");
    if (!request)
        return DaemonAnswer::failure(startFailed);
    if (!_helper.isConnected() && !_installer.ensureHelper())
        return DaemonAnswer::failure(QStringLiteral("no_helper"), QStringLiteral("helper not installed"));
    const QString reply = retryOnOutdatedDaemon(*request, send(*request, kTimeout), kTimeout);
    if (reply.startsWith(QLatin1String("OK")))
        return DaemonAnswer::of(QVariant());
    const QString reason = reply.mid(4).trimmed();
    return DaemonAnswer::failure(reason.isEmpty() ? startFailed : reason);
}

DaemonAnswer DaemonOperations::startSelfServer(const DaemonRequests::SelfServerStart& request)
{
    return startOwnServer(DaemonRequests::selfServerStart(request));
}

DaemonAnswer DaemonOperations::startSelfServerWg(const DaemonRequests::WgServerStart& request)
{
    return startOwnServer(DaemonRequests::wgStart(request));
}

DaemonAnswer DaemonOperations::sendIfConnected(const QString& request)
{
    if (_helper.isConnected())
        send(request, {});
    return DaemonAnswer::of(QVariant());
}

DaemonAnswer DaemonOperations::stopSelfServer()
{
    return sendIfConnected(QStringLiteral("SRVSTOP"));
}

DaemonAnswer DaemonOperations::stopSelfServerWg()
{
    return sendIfConnected(QStringLiteral("WGSTOP"));
}

DaemonAnswer DaemonOperations::statusWord(const QString& request)
{
    const QString stopped = QStringLiteral("stopped");
    if (!_helper.isConnected())
        return DaemonAnswer::of(stopped);
    return DaemonAnswer::of(okPayload(send(request, {})).value_or(stopped));
}

DaemonAnswer DaemonOperations::selfServerStatus()
{
    return statusWord(QStringLiteral("SRVSTATUS"));
}

DaemonAnswer DaemonOperations::selfServerWgStatus()
{
    return statusWord(QStringLiteral("WGSTATUS"));
}

} // namespace orbvane
