// The app shell's services by hand:
//   errlog --dir DIR --note TEXT [--where PLACE] [--repeat N]
//   errlog --dir DIR --fill BYTES
//   fd-exhaustion --dir DIR [--max N]
//   restart-check --dir DIR [--now MS] [--do COMMAND [ARGS...]]
//   update-check --manifest URL --current VERSION [--beta]
//   device-name --client-id ID [--host H] [--user U]
//   login-qr build --login L --password P | login-qr parse PAYLOAD
//   buttons --prefs F KIND
#include "channel/in_process_messenger.h"
#include "core/app/app_restarter.h"
#include "core/app/device_name.h"
#include "core/app/login_qr.h"
#include "core/app/machine_names.h"
#include "core/diagnostics/error_reporter.h"
#include "core/diagnostics/fd_exhaustion_recorder.h"
#include "core/net/http_client.h"
#include "core/network/update_service.h"
#include "core/network/version_order.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/routing_repository.h"
#include "core/util/qt_timer_source.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/tray/quick_button_notifier.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace orbvane::devtool {
namespace {

// Options of the form --name VALUE (or a bare --name for the flags listed)
// and the words that are not options, in order.
struct Parsed {
    QMap<QString, QString> options;
    QStringList words;

    QString value(const char* name) const { return options.value(QString::fromLatin1(name)); }
    bool has(const char* name) const { return options.contains(QString::fromLatin1(name)); }
    QString required(const char* name, const char* usage) const
    {
        if (!has(name))
            throw UsageError(usage);
        return value(name);
    }
};

Parsed parse(const QStringList& args, const QStringList& flags, const char* usage)
{
    Parsed parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            parsed.words.append(arg);
            continue;
        }
        const QString name = arg.mid(2);
        if (flags.contains(name)) {
            parsed.options.insert(name, {});
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError(usage);
        parsed.options.insert(name, args[++i]);
    }
    return parsed;
}

qint64 number(const Parsed& parsed, const char* name, const char* usage, qint64 otherwise)
{
    if (!parsed.has(name))
        return otherwise;
    bool ok = false;
    const qint64 value = parsed.value(name).toLongLong(&ok);
    if (!ok || value < 0)
        throw UsageError(usage);
    return value;
}

// A reporter writing to DIR/ui-errors.log.
struct LocalLog {
    explicit LocalLog(DevtoolContext& ctx, const QString& dir) : reporter(ctx.clock(), timers)
    {
        if (!reporter.setLogFolder(dir))
            throw UsageError(QStringLiteral("cannot use the folder %1").arg(dir).toStdString());
    }
    void printSize(DevtoolContext& ctx)
    {
        ctx.wait(reporter.idle());
        ctx.out() << *reporter.logPath() << ": " << QFileInfo(*reporter.logPath()).size() << " bytes\n";
    }

    QtTimerSource timers;
    ErrorReporter reporter;
};

int errlogCommand(DevtoolContext& ctx, const QStringList& args)
{
    const char* usage =
        "usage: errlog --dir DIR --note TEXT [--where PLACE] [--repeat N] | errlog --dir DIR --fill BYTES";
    const Parsed parsed = parse(args, {}, usage);
    const QString dir = parsed.required("dir", usage);
    if (!parsed.words.isEmpty() || parsed.has("note") == parsed.has("fill"))
        throw UsageError(usage);
    LocalLog log(ctx, dir);
    if (parsed.has("fill")) {
        // One entry of that many bytes of message: what a burst of errors
        // does to the file, in one step.
        const qint64 bytes = number(parsed, "fill", usage, 0);
        log.reporter.note(QString(bytes, u'x'), QStringLiteral("Devtool.fill"));
    } else {
        const qint64 repeat = number(parsed, "repeat", usage, 1);
        for (qint64 i = 0; i < repeat; ++i)
            log.reporter.note(parsed.value("note"), parsed.value("where"));
    }
    log.printSize(ctx);
    return 0;
}

int fdExhaustionCommand(DevtoolContext& ctx, const QStringList& args)
{
    const char* usage = "usage: fd-exhaustion --dir DIR [--max N]";
    const Parsed parsed = parse(args, {}, usage);
    LocalLog log(ctx, parsed.required("dir", usage));
    FdExhaustionRecorder recorder(log.reporter, ctx.clock());
    const qint64 max = number(parsed, "max", usage, 100'000);
    std::vector<int> open;
    auto closeAll = [&open] {
        for (const int fd : open)
            ::close(fd);
        open.clear();
    };
    for (qint64 i = 0; i < max; ++i) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            open.push_back(fd);
            continue;
        }
        const std::system_error error(errno, std::generic_category(), "open /dev/null");
        // The note needs descriptors of its own.
        closeAll();
        const bool recognised = recorder.noteIf(error, QStringLiteral("Devtool.fdExhaustion"));
        ctx.out() << "open failed after " << i << " files: " << error.what() << "\n"
                  << (recognised ? "recognised as descriptor exhaustion" : "not descriptor exhaustion")
                  << "; restart pending: " << (recorder.pendingRestart() ? "yes" : "no") << "\n";
        log.printSize(ctx);
        return recognised ? 0 : 1;
    }
    closeAll();
    ctx.out() << "opened " << max << " files without running out\n";
    return 1;
}

int restartCheckCommand(DevtoolContext& ctx, const QStringList& args)
{
    const char* usage = "usage: restart-check --dir DIR [--now MS] [--do COMMAND [ARGS...]]";
    // Everything after --do is the command to start.
    const qsizetype doAt = args.indexOf(QStringLiteral("--do"));
    const QStringList own = doAt < 0 ? args : args.mid(0, doAt);
    const QStringList command = doAt < 0 ? QStringList() : args.mid(doAt + 1);
    if (doAt >= 0 && command.isEmpty())
        throw UsageError(usage);
    const Parsed parsed = parse(own, {}, usage);
    if (!parsed.words.isEmpty())
        throw UsageError(usage);
    if (parsed.has("now"))
        ctx.fixedNowMs = number(parsed, "now", usage, 0);
    LocalLog log(ctx, parsed.required("dir", usage));
    AppRestarter::Options options;
    options.program = command.value(0);
    options.arguments = command.mid(1);
    // The tool ends by itself once it has printed the outcome.
    options.quit = [] {};
    AppRestarter restarter(log.reporter, ctx.clock(), log.timers, std::move(options));
    const auto last = restarter.readStamp();
    if (!restarter.allowedNow()) {
        ctx.out() << "restart not allowed until "
                  << QDateTime::fromMSecsSinceEpoch(*last + AppRestarter::kMinGapMs).toString(Qt::ISODateWithMs)
                  << "\n";
        return doAt < 0 ? 0 : 1;
    }
    if (doAt < 0) {
        ctx.out() << "restart allowed\n";
        return 0;
    }
    const bool started = restarter.restart(QStringLiteral("orbvane-devtool restart-check"));
    ctx.wait(log.reporter.idle());
    if (!started) {
        ctx.out() << "restart failed (see " << *log.reporter.logPath() << ")\n";
        return 1;
    }
    ctx.out() << "restarted: " << command.join(u' ') << "\n";
    return 0;
}

int updateCheckCommand(DevtoolContext& ctx, const QStringList& args)
{
    const char* usage = "usage: update-check --manifest URL --current VERSION [--beta]";
    const Parsed parsed = parse(args, {QStringLiteral("beta")}, usage);
    if (!parsed.words.isEmpty())
        throw UsageError(usage);
    HttpClient http;
    // The developer's own server may be plain http on this machine.
    UpdateService service(http, {.manifestBase = parsed.required("manifest", usage), .allowLoopbackHttp = true});
    const auto info = ctx.wait(service.fetchLatest(parsed.has("beta")));
    if (info && isNewerVersion(info->versionName, parsed.required("current", usage)))
        ctx.out() << "update " << info->versionName << (info->beta ? " (beta)" : "") << "\n";
    else
        ctx.out() << "no update\n";
    return 0;
}

int deviceNameCommand(DevtoolContext& ctx, const QStringList& args)
{
    const char* usage = "usage: device-name --client-id ID [--host H] [--user U]";
    const Parsed parsed = parse(args, {}, usage);
    if (!parsed.words.isEmpty())
        throw UsageError(usage);
    MachineNames names = MachineNames::current();
    if (parsed.has("host"))
        names.host = parsed.value("host");
    if (parsed.has("user"))
        names.user = parsed.value("user");
    ctx.out() << pickDeviceName(parsed.required("client-id", usage), names.systemUserName()) << "\n";
    return 0;
}

int loginQrCommand(DevtoolContext& ctx, const QStringList& args)
{
    const char* usage = "usage: login-qr build --login L --password P | login-qr parse PAYLOAD";
    const Parsed parsed = parse(args, {}, usage);
    if (parsed.words.value(0) == QLatin1String("build") && parsed.words.size() == 1) {
        ctx.out() << buildLoginQrPayload(parsed.required("login", usage), parsed.value("password")) << "\n";
        return 0;
    }
    if (parsed.words.value(0) == QLatin1String("parse") && parsed.words.size() == 2 && parsed.options.isEmpty()) {
        const auto credentials = parseLoginQr(parsed.words[1]);
        if (!credentials) {
            ctx.err() << "orbvane-devtool: not a sign-in payload\n";
            return 1;
        }
        const nlohmann::ordered_json json{{"login", credentials->login.toStdString()},
                                          {"password", credentials->password.toStdString()}};
        ctx.out() << QString::fromStdString(json.dump()) << "\n";
        return 0;
    }
    throw UsageError(usage);
}

int buttonsCommand(DevtoolContext& ctx, const QStringList& args)
{
    const char* usage =
        "usage: buttons --prefs F KIND (text-note, voice, notes, photo, screenshot, floating, remote-floating)";
    const Parsed parsed = parse(args, {}, usage);
    if (parsed.words.size() != 1)
        throw UsageError(usage);
    const auto kind = QuickButtonNotifier::kindNamed(parsed.words[0]);
    if (!kind)
        throw UsageError(usage);
    if (parsed.has("prefs"))
        ctx.prefsPath = parsed.value("prefs");
    MemoryKeychain keychain;
    RoutingRepository routing(ctx.prefs(), keychain, ctx.clock());
    InProcessMessenger messenger;
    VpnPlatformChannel channel(messenger.appEnd());
    std::optional<LocaleTag> system;
    try {
        system = LocaleTag::parse(QLocale::system().name());
    } catch (const InvalidLocaleError&) {
        // "C" and the like: the hint falls back to English.
    }
    QuickButtonNotifier notifier(*kind, routing, channel, system);
    ctx.out() << QString::fromStdString(notifier.payload().toJson().dump()) << "\n";
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND("errlog",
                        "errlog --dir DIR --note TEXT [--where PLACE] [--repeat N] | errlog --dir DIR --fill BYTES\n"
                        "                    write to DIR/ui-errors.log as the app does; prints its size",
                        errlogCommand);
ORBVANE_DEVTOOL_COMMAND("fd-exhaustion",
                        "fd-exhaustion --dir DIR [--max N]   open files until the descriptors run out (try under\n"
                        "                    ulimit -n); shows whether that is recognised and noted in DIR",
                        fdExhaustionCommand);
ORBVANE_DEVTOOL_COMMAND("restart-check",
                        "restart-check --dir DIR [--now MS] [--do COMMAND [ARGS...]]   whether an automatic\n"
                        "                    restart is allowed now (stamp in DIR); --do starts COMMAND as the\n"
                        "                    restart and writes the stamp",
                        restartCheckCommand);
ORBVANE_DEVTOOL_COMMAND("update-check",
                        "update-check --manifest URL --current VERSION [--beta]   URL is the manifest's\n"
                        "                    address (a \"/version-connect\" in it becomes \"/version-vpn\"); prints\n"
                        "                    \"update NAME\" [\" (beta)\"] or \"no update\"",
                        updateCheckCommand);
ORBVANE_DEVTOOL_COMMAND("device-name", "device-name --client-id ID [--host H] [--user U]   the device's name",
                        deviceNameCommand);
ORBVANE_DEVTOOL_COMMAND("login-qr", "login-qr build --login L --password P | login-qr parse PAYLOAD", loginQrCommand);
ORBVANE_DEVTOOL_COMMAND("buttons", "buttons --prefs F KIND   what the floating-button notifier of KIND sends",
                        buttonsCommand);

} // namespace orbvane::devtool
