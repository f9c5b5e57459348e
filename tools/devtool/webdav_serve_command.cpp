// webdav-serve --root DIR [--port N] --user U --pass P [--readonly] [--device KEY]
//              [--identity ID] [--trash-days N] [--state DIR] [--bind ADDR]
// Serves DIR over WebDAV on ADDR (127.0.0.1 unless given) until SIGTERM or
// SIGINT; prints the address it listens on.
#include "core/concurrency/executors.h"
#include "core/files/file_hash_cache.h"
#include "core/webdav/webdav_server.h"
#include "runner/quit_signals.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"
#include "tools/devtool/index_lock.h"
#include "tools/devtool/webdav_serve_setup.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>

namespace orbvane::devtool {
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

ServeOptions parseOptions(const QStringList& args)
{
    ServeOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--readonly")) {
            options.readOnly = true;
            continue;
        }
        if (i + 1 >= args.size())
            throw UsageError(QStringLiteral("%1 needs a value").arg(arg).toStdString());
        const QString value = args[++i];
        bool ok = true;
        if (arg == QLatin1String("--root"))
            options.root = value;
        else if (arg == QLatin1String("--port"))
            options.port = value.toInt(&ok);
        else if (arg == QLatin1String("--user"))
            options.user = value;
        else if (arg == QLatin1String("--pass"))
            options.password = value;
        else if (arg == QLatin1String("--device"))
            options.device = value;
        else if (arg == QLatin1String("--identity"))
            options.identity = value;
        else if (arg == QLatin1String("--state"))
            options.stateDir = QDir(value).absolutePath();
        else if (arg == QLatin1String("--trash-days"))
            options.trashDays = value.toInt(&ok);
        else if (arg == QLatin1String("--bind")) {
            if (!options.bind.setAddress(value))
                throw UsageError(QStringLiteral("--bind: not an address: %1").arg(value).toStdString());
        } else
            throw UsageError(QStringLiteral("unknown option %1").arg(arg).toStdString());
        if (!ok)
            throw UsageError(QStringLiteral("%1 needs a number").arg(arg).toStdString());
    }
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

    QEventLoop loop;
    // A signal during start-up is seen by the start-up's own waiting, before
    // `loop` runs; remember it so that the loop is not entered at all.
    bool stopRequested = false;
    QuitSignals stop([&](int) {
        stopRequested = true;
        loop.quit();
    });

    ctx.wait(server.start());
    ctx.out() << "webdav-serve: listening on http://" << options.bind.toString() << ':' << server.boundPort()
              << "/ root " << config.root << "\n";
    ctx.out().flush();
    if (!stopRequested)
        loop.exec();
    ctx.wait(server.stop());
    ctx.wait(setup.finish());
    ctx.out() << "webdav-serve: stopped\n";
    ctx.out().flush();
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND("webdav-serve",
                        "webdav-serve --root DIR [--port N] --user U --pass P [--readonly] [--device KEY] "
                        "[--identity ID] [--trash-days N] [--state DIR] [--bind ADDR]",
                        webdavServe);

} // namespace orbvane::devtool
