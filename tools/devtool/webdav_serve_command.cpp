// webdav-serve --root DIR [--port N] --user U --pass P [--readonly] [--device KEY]
//              [--identity ID] [--trash-days N] [--state DIR] [--bind ADDR]
// Serves DIR over WebDAV on ADDR (127.0.0.1 unless given) until SIGTERM or
// SIGINT; prints the address it listens on.
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/webdav/webdav_server.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/index_lock.h"
#include "tools/devtool/until_stopped.h"
#include "tools/devtool/webdav_serve_setup.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orbvane::devtool::webdav_serve_command {
namespace {

struct ServeOptions {
    QString root;
    int port = 8080;
    QString user;
    QString password;
    bool readOnly = false;
    QString device;
    QString identity;
    int trashDays = -1;
    QString stateDir;
    QHostAddress bind = QHostAddress(QHostAddress::LocalHost);
};

const ArgTable kOptions{
    {"--root", ArgKind::value, "DIR", true}, {"--port", ArgKind::value, "N"},
    {"--user", ArgKind::value, "U", true},   {"--pass", ArgKind::value, "P", true},
    {"--readonly", ArgKind::flag},           {"--device", ArgKind::value, "KEY"},
    {"--identity", ArgKind::value, "ID"},    {"--trash-days", ArgKind::value, "N"},
    {"--state", ArgKind::value, "DIR"},      {"--bind", ArgKind::value, "ADDR"},
};
const CommandSyntax kSyntax{"webdav-serve",
                            {Args::usage(kOptions)},
                            "serves DIR over WebDAV on ADDR (127.0.0.1 unless given) until SIGTERM or SIGINT"};

ServeOptions parseOptions(const QStringList& words)
{
    const Args args = Args::parse(words, kOptions);
    if (!args.words().isEmpty())
        throw UsageError(QStringLiteral("unknown option %1").arg(args.words().first()).toStdString());
    ServeOptions options;
    options.root = args.value("--root");
    options.port = int(args.number("--port", options.port));
    options.user = args.value("--user");
    options.password = args.value("--pass");
    options.readOnly = args.flag("--readonly");
    options.device = args.value("--device");
    options.identity = args.value("--identity");
    options.trashDays = int(args.number("--trash-days", options.trashDays));
    if (args.has("--state"))
        options.stateDir = QDir(args.value("--state")).absolutePath();
    if (const auto bind = args.optional("--bind"); bind && !options.bind.setAddress(*bind))
        throw UsageError(QStringLiteral("--bind: not an address: %1").arg(*bind).toStdString());
    if (options.root.isEmpty() || options.user.isEmpty() || options.password.isEmpty())
        throw UsageError("webdav-serve needs --root, --user and --pass");
    if (!QFileInfo(options.root).isDir())
        throw UsageError(QStringLiteral("no such folder: %1").arg(options.root).toStdString());
    if (options.port < 0 || options.port > 65535)
        throw UsageError("--port must be 0..65535");
    return options;
}

int webdavServe(DevtoolContext& ctx, const QStringList& args)
{
    const auto options = parseOptions(args);
    // The index and the hash cache land in --state, else next to the
    // preference file when one is named, else in the app's state folder.
    const QString stateDir = !options.stateDir.isEmpty() ? options.stateDir
                             : ctx.prefsPath.isEmpty()   ? ctx.paths().stateDir()
                                                         : QFileInfo(ctx.prefsPath).absolutePath();
    std::optional<IndexLock> lock;
    if (!options.device.isEmpty())
        lock.emplace(stateDir, options.device);
    Executors executors;
    FileHashCache hashCache(stateDir, executors);
    WebDavServer server(executors, hashCache);
    auto& config = server.config();
    config.root = QDir(options.root).absolutePath();
    config.port = static_cast<quint16>(options.port);
    config.user = options.user;
    config.password = options.password;
    config.readOnly = options.readOnly;
    config.slotIdentity = options.identity;
    config.lang = QStringLiteral("en");
    // A developer's tool: reachable from elsewhere only on the address it is
    // told to bind.
    config.bindAddress = options.bind;
    WebDavServeSetup setup(config, hashCache, options.device, options.trashDays, stateDir);
    ctx.wait(setup.prepare());

    // A signal during start-up is seen by the start-up's own waiting; the
    // loop remembers it and is then not entered at all.
    UntilStopped loop;

    ctx.wait(server.start());
    ctx.out() << "webdav-serve: listening on http://" << options.bind.toString() << ':' << server.boundPort()
              << "/ root " << config.root << "\n";
    ctx.out().flush();
    loop.run();
    ctx.wait(server.stop());
    ctx.wait(setup.finish());
    ctx.out() << "webdav-serve: stopped\n";
    ctx.out().flush();
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, webdavServe);

} // namespace orbvane::devtool::webdav_serve_command
