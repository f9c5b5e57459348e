// orbvane-devtool: the developer's shell access to the core operations.
//
//   orbvane-devtool [--prefs FILE] [--now MS] [--keychain system|memory] [--support-dir DIR] COMMAND [ARGS...]
//
// Output goes to stdout; errors go to stderr with a non-zero exit code.
#include "core/util/allocator_tuning.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/screen_options.h"

#include <QApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <memory>

using namespace orbvane::devtool;

namespace {

// The options before the command's name.
const ArgTable kGlobalOptions{
    {"--help", ArgKind::flag},
    {"--prefs", ArgKind::value, "FILE"},
    {"--now", ArgKind::value, "MS"},
    {"--keychain", ArgKind::value, "system|memory"},
    {"--support-dir", ArgKind::value, "DIR"},
};

void printUsage(QTextStream& to)
{
    to << "usage: orbvane-devtool [--prefs FILE] [--now MS] [--keychain system|memory] [--support-dir DIR]\n"
       << "                       COMMAND [ARGS...]\n\n"
       << "  --prefs FILE      the preference file to work on\n"
       << "  --now MS          a fixed clock: milliseconds since the epoch\n"
       << "  --keychain KIND   system (the Secret Service, default) or memory: a keychain that lives\n"
       << "                    only as long as the command, for machines without a Secret Service;\n"
       << "                    secrets found in the preference file then stay there\n"
       << "  --support-dir DIR the helper daemon's support folder, as the daemon's own option\n"
       << "                    (also ORBVANE_SUPPORT_DIR)\n\n"
       << "commands:\n";
    for (const auto& [name, command] : CommandRegistry::instance().all()) {
        to << "  " << command.syntax.usage();
        if (!command.syntax.summary.isEmpty())
            to << "   " << command.syntax.summary;
        to << "\n";
    }
    to.flush();
}

// "ui", "browser" and "runner-call" need a widgets application: "ui" and
// "browser" (its drive) draw pages (on the offscreen platform unless told
// otherwise, so they need no display); "runner-call" hosts the runner's floating buttons, on the
// desktop when there is one (X11 under DISPLAY), else offscreen;
// "my-server" reads its page offscreen. Every other command keeps to a
// plain one. The command's name, or empty.
QByteArray commandName(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray word(argv[i]);
        if (word == "--help")
            return {};
        if (word.startsWith("--")) {
            ++i;
            continue;
        }
        return word;
    }
    return {};
}

// Without XDG_RUNTIME_DIR a GUI application warns on stderr before it
// falls back to a folder of its own; runner-call's stderr carries its
// errors, so it is given a private one (ours, a real folder, 0700) first.
void provideRuntimeFolder()
{
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        return;
    const QByteArray folder = "/tmp/orbvane-runtime-" + QByteArray::number(::getuid());
    ::mkdir(folder.constData(), 0700);
    struct stat info {};
    if (::lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        (info.st_mode & 0777) == 0700)
        qputenv("XDG_RUNTIME_DIR", folder);
}

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    const QByteArray command = commandName(argc, argv);
    // "capture" reads and writes the clipboard, which needs a GUI
    // application; "drag-item" and "drop-target" build the drag and drop
    // widgets.
    if (command != "ui" && command != "browser" && command != "runner-call" && command != "tray" &&
        command != "buttons-place" && command != "capture" && command != "my-server" && command != "drag-item" &&
        command != "drop-target")
        return std::make_unique<QCoreApplication>(argc, argv);
    const bool desktop = command == "runner-call" &&
                         (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !desktop)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (command == "ui")
        ScreenOptions::applyScaleBeforeApplication(argc, argv);
    else
        provideRuntimeFolder();
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    orbvane::keepFreedMemoryForReuse();
    const auto app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orbvane-devtool"));
    DevtoolContext ctx;
    try {
        const Args global =
            Args::parse(QCoreApplication::arguments().mid(1), kGlobalOptions, Args::Order::optionsFirst);
        if (global.flag("--help")) {
            printUsage(ctx.out());
            return 0;
        }
        ctx.prefsPath = global.value("--prefs");
        if (const auto now = global.optional("--now")) {
            bool ok = false;
            ctx.fixedNowMs = now->toLongLong(&ok);
            if (!ok)
                throw UsageError("--now needs milliseconds since the epoch");
        }
        ctx.keychainKind = global.value("--keychain", ctx.keychainKind);
        ctx.supportDir = global.value("--support-dir", ctx.supportDir);
        QStringList args = global.words();
        if (args.isEmpty()) {
            printUsage(ctx.err());
            return 2;
        }
        const auto name = args.takeFirst();
        const Command* command = CommandRegistry::instance().find(name);
        if (!command) {
            ctx.err() << "orbvane-devtool: unknown command " << name << "\n";
            printUsage(ctx.err());
            return 2;
        }
        if (args == QStringList{QStringLiteral("--help")}) {
            printCommandHelp(ctx, *command);
            ctx.out().flush();
            return 0;
        }
        const int rc = command->run(ctx, args);
        ctx.flush();
        return rc;
    } catch (const UsageError& e) {
        ctx.err() << "orbvane-devtool: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        ctx.err() << "orbvane-devtool: " << e.what() << "\n";
        return 1;
    }
}
