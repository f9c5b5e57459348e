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
#include "tools/devtool/args.h"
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

namespace orbvane::devtool::app_shell_commands {
namespace {

// Runs single services of the app shell from the command line, one function per command, each
// returning the exit code. A command parses its words against an option table, sets up what it
// needs as local objects and prints the outcome; words that don't fit end in a usage error.
// errlog, fd-exhaustion and restart-check share LocalLog, an error reporter on a folder of the
// caller's choice. Its notes are written in the background, so idle() has to be waited for before
// the file is measured or pointed to.
const ArgTable kErrlogNoteOptions{
    {"--dir", ArgKind::value, "DIR", true},
    {"--note", ArgKind::value, "TEXT", true},
    {"--where", ArgKind::value, "PLACE"},
    {"--repeat", ArgKind::value, "N"},
};
// The second form of errlog. errlogCommand picks this table as soon as --fill is among the words,
// so --where and --repeat belong to the note form alone.
const ArgTable kErrlogFillOptions{{"--dir", ArgKind::value, "DIR", true}, {"--fill", ArgKind::value, "BYTES", true}};
const CommandSyntax kErrlog{"errlog",
                            {Args::usage(kErrlogNoteOptions), Args::usage(kErrlogFillOptions)},
                            "write to DIR/ui-errors.log as the app does; prints its size"};

const ArgTable kFdExhaustionOptions{{"--dir", ArgKind::value, "DIR", true}, {"--max", ArgKind::value, "N"}};
const CommandSyntax kFdExhaustion{"fd-exhaustion",
                                  {Args::usage(kFdExhaustionOptions)},
                                  "open files until the descriptors run out (try under ulimit -n); shows whether "
                                  "that is recognised and noted in DIR"};

// The tool's own options have to come before --do: a --now written after it goes to the started
// command instead.
const ArgTable kRestartCheckOptions{
    {"--dir", ArgKind::value, "DIR", true},
    {"--now", ArgKind::value, "MS"},
    {"--do", ArgKind::rest, "COMMAND [ARGS...]"},
};
const CommandSyntax kRestartCheck{"restart-check",
                                  {Args::usage(kRestartCheckOptions)},
                                  "whether an automatic restart is allowed now (stamp in DIR); --do starts COMMAND "
                                  "as the restart and writes the stamp"};

const ArgTable kUpdateCheckOptions{
    {"--manifest", ArgKind::value, "URL", true},
    {"--current", ArgKind::value, "VERSION", true},
    {"--beta", ArgKind::flag},
};
const CommandSyntax kUpdateCheck{"update-check",
                                 {Args::usage(kUpdateCheckOptions)},
                                 "URL is the manifest's address (a \"/version-connect\" in it becomes "
                                 "\"/version-vpn\"); prints \"update NAME\" [\" (beta)\"] or \"no update\""};

const ArgTable kDeviceNameOptions{
    {"--client-id", ArgKind::value, "ID", true},
    {"--host", ArgKind::value, "H"},
    {"--user", ArgKind::value, "U"},
};
const CommandSyntax kDeviceName{"device-name", {Args::usage(kDeviceNameOptions)}, "the device's name"};

const ArgTable kLoginQrBuildOptions{{"--login", ArgKind::value, "L", true}, {"--password", ArgKind::value, "P", true}};
const CommandSyntax kLoginQr{"login-qr", {"build " + Args::usage(kLoginQrBuildOptions), "parse PAYLOAD"}};

const ArgTable kButtonsOptions{{"--prefs", ArgKind::value, "F"}};
const CommandSyntax kButtons{
    "buttons",
    {Args::usage(kButtonsOptions) + " KIND (text-note, voice, notes, photo, screenshot, floating, remote-floating)"},
    "what the floating-button notifier of KIND sends"};

// A count of 0 or more, OTHERWISE when absent; anything else is a usage
// error of SYNTAX.
qint64 count(const Args& args, const QString& name, const CommandSyntax& syntax, qint64 otherwise)
{
    // Only an absent option gets the default; one given with an empty value goes on to the check
    // and fails it.
    if (!args.has(name))
        return otherwise;
    bool ok = false;
    const qint64 value = args.value(name).toLongLong(&ok);
    // The conversion fails for "", "12k" and values beyond 64 bits, and the sign test refuses
    // "-1", so a caller gets 0 or more.
    if (!ok || value < 0)
        throw syntax.usageError();
    return value;
}

// A reporter writing to DIR/ui-errors.log.
struct LocalLog {
    explicit LocalLog(DevtoolContext& ctx, const QString& dir) : reporter(ctx.clock(), timers)
    {
        // Later code dereferences logPath() without a check, so a folder that cannot be used has
        // to stop the command here.
        if (!reporter.setLogFolder(dir))
            throw UsageError(QStringLiteral("cannot use the folder %1").arg(dir).toStdString());
    }
    void printSize(DevtoolContext& ctx)
    {
        // Notes still on their way to the writer thread would be missing from the size, so wait
        // until they are written.
        ctx.wait(reporter.idle());
        ctx.out() << *reporter.logPath() << ": " << QFileInfo(*reporter.logPath()).size() << " bytes\n";
    }

    // The reporter is built with a reference to timers, so timers must be declared first: members
    // are constructed in this order and destroyed in reverse.
    QtTimerSource timers;
    ErrorReporter reporter;
};

int errlogCommand(DevtoolContext& ctx, const QStringList& words)
{
    // Looked up in the raw words because the answer decides which table they are parsed with.
    const bool fill = words.contains(QStringLiteral("--fill"));
    const Args args = Args::parse(words, fill ? kErrlogFillOptions : kErrlogNoteOptions);
    // The comparison demands exactly one of the two modes: neither option gives false == false and
    // both give true == true, and each is a usage error.
    if (!args.words().isEmpty() || !args.has("--dir") || args.has("--note") == fill)
        throw kErrlog.usageError();
    const QString dir = args.value("--dir");
    LocalLog log(ctx, dir);
    if (fill) {
        // One entry of that many bytes of message: what a burst of errors
        // does to the file, in one step.
        const qint64 bytes = count(args, "--fill", kErrlog, 0);
        // "x" takes one byte in UTF-8, so the length in characters is also the number of bytes
        // asked for.
        log.reporter.note(QString(bytes, u'x'), QStringLiteral("Devtool.fill"));
    } else {
        // One note by default. With 0 nothing is noted and just the file's present size is
        // printed.
        const qint64 repeat = count(args, "--repeat", kErrlog, 1);
        for (qint64 i = 0; i < repeat; ++i)
            log.reporter.note(args.value("--note"), args.value("--where"));
    }
    log.printSize(ctx);
    return 0;
}

// Uses up the process's file descriptors on purpose and checks that the recorder knows the
// resulting error. Exit code 0 means it was recognised; an error of another kind and reaching
// --max without one both give 1.
int fdExhaustionCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kFdExhaustionOptions);
    LocalLog log(ctx, args.required("--dir", kFdExhaustion.usageText()));
    FdExhaustionRecorder recorder(log.reporter, ctx.clock());
    const qint64 max = count(args, "--max", kFdExhaustion, 100'000);
    // The log's writer thread starts when the folder is set; it must be up
    // (with its event loop's descriptors) before the descriptors run out.
    ctx.wait(log.reporter.idle());
    std::vector<int> open;
    // Also empties the list, so that no descriptor number is closed twice; a closed number may
    // already belong to another file.
    auto closeAll = [&open] {
        for (const int fd : open)
            ::close(fd);
        open.clear();
    };
    // i counts the successful opens, so at the first failure it is the number of files held. Under
    // ulimit -n 256 it stays below 256, because the standard streams and the log already hold some
    // descriptors.
    for (qint64 i = 0; i < max; ++i) {
        // Opening the same device again and again takes one descriptor each time and needs no
        // files on disk. O_CLOEXEC keeps them from leaking into a started program.
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            open.push_back(fd);
            continue;
        }
        // errno is captured first, since the close() calls that follow may overwrite it. Any
        // failed open gets this far; whether it was exhaustion is left to noteIf().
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
    // Reached when the limit lies above --max. Nothing was put to the test then, hence the failing
    // exit code.
    closeAll();
    ctx.out() << "opened " << max << " files without running out\n";
    return 1;
}

// Without --do the command only reports, with exit code 0 whether or not a restart is allowed.
// With --do, a refusal and a failed start both give 1.
int restartCheckCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kRestartCheckOptions);
    // Everything after --do is the command to start.
    const bool doRestart = args.has("--do");
    const QStringList command = args.list("--do");
    // A --do with nothing behind it is refused here, so past this point doRestart means there is a
    // program to start.
    if ((doRestart && command.isEmpty()) || !args.words().isEmpty())
        throw kRestartCheck.usageError();
    // Set ahead of the first use of ctx.clock() below, so that the log and the restarter both go
    // by the given time.
    if (args.has("--now"))
        ctx.fixedNowMs = count(args, "--now", kRestartCheck, 0);
    LocalLog log(ctx, args.required("--dir", kRestartCheck.usageText()));
    AppRestarter::Options options;
    // value(0) and mid(1) accept an empty list, so a run without --do simply leaves the program
    // and its arguments empty.
    options.program = command.value(0);
    options.arguments = command.mid(1);
    // The tool ends by itself once it has printed the outcome.
    options.quit = [] {};
    AppRestarter restarter(log.reporter, ctx.clock(), log.timers, std::move(options));
    // Read before restart(), which replaces the stamp. The refusal below dereferences it, and so
    // counts on allowedNow() refusing only when there is a stamp.
    const auto last = restarter.readStamp();
    if (!restarter.allowedNow()) {
        // The earliest permitted moment is the last stamp plus the minimum gap, shown in local
        // time.
        ctx.out() << "restart not allowed until "
                  << QDateTime::fromMSecsSinceEpoch(*last + AppRestarter::kMinGapMs).toString(Qt::ISODateWithMs)
                  << "\n";
        return doRestart ? 1 : 0;
    }
    if (!doRestart) {
        ctx.out() << "restart allowed\n";
        return 0;
    }
    const bool started = restarter.restart(QStringLiteral("orbvane-devtool restart-check"));
    // The message below sends the reader to the log, so the reason for a failure has to be in the
    // file by then.
    ctx.wait(log.reporter.idle());
    if (!started) {
        ctx.out() << "restart failed (see " << *log.reporter.logPath() << ")\n";
        return 1;
    }
    ctx.out() << "restarted: " << command.join(u' ') << "\n";
    return 0;
}

int updateCheckCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kUpdateCheckOptions);
    const QString usage = kUpdateCheck.usageText();
    if (!args.words().isEmpty())
        throw kUpdateCheck.usageError();
    // Declared before the service that uses it, so that it is destroyed after it.
    HttpClient http;
    // The developer's own server may be plain http on this machine.
    UpdateService service(http, {.manifestBase = args.required("--manifest", usage), .allowLoopbackHttp = true});
    const auto info = ctx.wait(service.fetchLatest(args.flag("--beta")));
    // info has to be tested before it is read. An empty answer and a version that is not newer
    // both print "no update" with exit code 0, so the output does not tell them apart.
    if (info && isNewerVersion(info->versionName, args.required("--current", usage)))
        ctx.out() << "update " << info->versionName << (info->beta ? " (beta)" : "") << "\n";
    else
        ctx.out() << "no update\n";
    return 0;
}

int deviceNameCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kDeviceNameOptions);
    if (!args.words().isEmpty())
        throw kDeviceName.usageError();
    // Starts from this machine's real names and replaces only what was given. The user name for
    // the result is worked out from names afterwards, so the overrides count.
    MachineNames names = MachineNames::current();
    // Asks has() instead of looking at the value, so an empty --host "" also replaces the real
    // name.
    if (args.has("--host"))
        names.host = args.value("--host");
    if (args.has("--user"))
        names.user = args.value("--user");
    ctx.out() << pickDeviceName(args.required("--client-id", kDeviceName.usageText()), names.systemUserName()) << "\n";
    return 0;
}

// Both forms go through the build form's table, and the first word then tells them apart. Whatever
// matches neither falls through to the usage error at the end.
int loginQrCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kLoginQrBuildOptions);
    if (args.words().value(0) == QLatin1String("build") && args.words().size() == 1) {
        ctx.out() << buildLoginQrPayload(args.required("--login", kLoginQr.usageText()), args.value("--password"))
                  << "\n";
        return 0;
    }
    // The parser accepts --login and --password in front of either word, so the parse form has to
    // refuse them itself.
    const bool anyOption = args.has("--login") || args.has("--password");
    if (args.words().value(0) == QLatin1String("parse") && args.words().size() == 2 && !anyOption) {
        const auto credentials = parseLoginQr(args.words()[1]);
        // A payload that cannot be read is a result, not wrong usage: one line on stderr and exit
        // code 1.
        if (!credentials) {
            ctx.err() << "orbvane-devtool: not a sign-in payload\n";
            return 1;
        }
        // An ordered object keeps login ahead of password in the output.
        const nlohmann::ordered_json json{{"login", credentials->login.toStdString()},
                                          {"password", credentials->password.toStdString()}};
        ctx.out() << QString::fromStdString(json.dump()) << "\n";
        return 0;
    }
    throw kLoginQr.usageError();
}

int buttonsCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kButtonsOptions);
    if (args.words().size() != 1)
        throw kButtons.usageError();
    const auto kind = QuickButtonNotifier::kindNamed(args.words()[0]);
    if (!kind)
        throw kButtons.usageError();
    // Set before ctx.prefs() is called below, so that the routing repository reads the file that
    // was named.
    if (args.has("--prefs"))
        ctx.prefsPath = args.value("--prefs");
    // The repository needs a keychain, and one in memory leaves the system's own out of the run.
    MemoryKeychain keychain;
    RoutingRepository routing(ctx.prefs(), keychain, ctx.clock());
    // Gives the channel something to talk to inside this process. No handler is set on its
    // platform end, and the command prints the notifier's payload itself.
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

// Ties each function to the name and usage in its syntax constant. These lines stay below the
// constants they use, and a new command needs one of its own.
ORBVANE_DEVTOOL_COMMAND(kErrlog, errlogCommand);
ORBVANE_DEVTOOL_COMMAND(kFdExhaustion, fdExhaustionCommand);
ORBVANE_DEVTOOL_COMMAND(kRestartCheck, restartCheckCommand);
ORBVANE_DEVTOOL_COMMAND(kUpdateCheck, updateCheckCommand);
ORBVANE_DEVTOOL_COMMAND(kDeviceName, deviceNameCommand);
ORBVANE_DEVTOOL_COMMAND(kLoginQr, loginQrCommand);
ORBVANE_DEVTOOL_COMMAND(kButtons, buttonsCommand);

} // namespace orbvane::devtool::app_shell_commands
