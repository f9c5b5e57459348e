/*
 * Turns a saved connection into a command for the system's mount tool, runs it and reports the
 * outcome. commandFor checks the address and lets one of two builders describe the program, its
 * arguments, environment changes and input as plain data, without starting anything. mount passes
 * that description to runCommand, which starts the process, feeds it, waits within a time limit
 * and turns its exit into a result.
 */
#include "core/webdavclient/webdav_mount.h"

#include <QCoroProcess>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>

namespace orbvane {
namespace {

const QString kUnsupported = QStringLiteral("unsupported address");

// The address and user name reach the script as argv items rather than as part of its text, so
// quotes in them cannot change the script. The password is looked up through an environment
// variable whose name replaces %1.
WebDavMount::Command osascriptCommand(const WebDavConnection& connection, const QString& target)
{
    const bool credentials = !connection.username.isEmpty() || !connection.password.isEmpty();
    const QString line = credentials ? QStringLiteral("mount volume (item 1 of argv) as user name (item 2 of argv) "
                                                      "with password (system attribute \"%1\")")
                                           .arg(QLatin1String(WebDavMount::kPasswordVariable))
                                     : QStringLiteral("mount volume (item 1 of argv)");
    WebDavMount::Command command{QStringLiteral("osascript"),
                                 {QStringLiteral("-e"), QStringLiteral("on run argv"), QStringLiteral("-e"), line,
                                  QStringLiteral("-e"), QStringLiteral("end run"), target},
                                 {},
                                 {},
                                 {}};
    if (credentials) {
        // Has to follow target in the arguments, because the script reads the user name as item 2.
        command.arguments.append(connection.username);
        command.environment.insert(QLatin1String(WebDavMount::kPasswordVariable), connection.password);
    } else {
        // Without credentials, a variable of this name inherited from the parent is kept from the
        // child.
        command.unset.append(QLatin1String(WebDavMount::kPasswordVariable));
    }
    return command;
}

WebDavMount::Command gioCommand(const WebDavConnection& connection, QUrl target)
{
    target.setScheme(target.scheme() == QLatin1String("https") ? QStringLiteral("davs") : QStringLiteral("dav"));
    target.setUserInfo(QString());
    if (!connection.username.isEmpty())
        target.setUserName(connection.username);
    WebDavMount::Command command{QStringLiteral("gio"),
                                 {QStringLiteral("mount"), target.toString(QUrl::FullyEncoded)},
                                 {},
                                 {QLatin1String(WebDavMount::kPasswordVariable)},
                                 {}};
    // gio asks for what the address lacks: the user name first when it has
    // none, then the password.
    if (!connection.password.isEmpty()) {
        // The empty line answers the user name question, so the password is not taken for the
        // name. Password "pw" without a user name gives the input "\npw\n".
        if (connection.username.isEmpty())
            command.input = "\n";
        command.input += connection.password.toUtf8() + '\n';
    }
    return command;
}

// The command is taken by value because the coroutine still reads it after suspending, when a
// caller's object might be gone.
QCoro::Task<WebDavMountResult> runCommand(WebDavMount::Command command)
{
    const QString program = QStandardPaths::findExecutable(command.program);
    if (program.isEmpty())
        co_return WebDavMountResult{false, QStringLiteral("%1 not found").arg(command.program)};
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removal comes before insertion, so a name found in both lists ends up set.
    for (const QString& name : command.unset)
        environment.remove(name);
    for (auto it = command.environment.cbegin(); it != command.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(command.arguments);
    auto starting = qCoro(process).start();
    const bool started = co_await std::move(starting);
    if (!started)
        co_return WebDavMountResult{false, process.errorString()};
    if (!command.input.isEmpty())
        process.write(command.input);
    // Closing the channel lets the pending input go out and then signals its end, so a tool that
    // asks for more reads end of file instead of waiting.
    process.closeWriteChannel();
    auto finishing = qCoro(process).waitForFinished(WebDavMount::kToolLimit);
    if (!co_await std::move(finishing)) {
        // After kToolLimit the tool is killed and given up to five seconds to end, without
        // blocking the event loop. Leaving at once would destroy a QProcess that is still running,
        // and its destructor blocks.
        process.kill();
        auto ending = qCoro(process).waitForFinished(std::chrono::seconds(5));
        co_await std::move(ending);
        co_return WebDavMountResult{false, QStringLiteral("%1 did not finish").arg(command.program)};
    }
    // The exit code means something only after a normal exit, so a crashed tool counts as a
    // failure whatever its code.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        co_return WebDavMountResult{true, {}};
    co_return WebDavMountResult{
        false, WebDavMount::cleanFailure(process.readAllStandardError(), process.readAllStandardOutput())};
}

} // namespace

WebDavMount::Backend WebDavMount::systemBackend()
{
#ifdef Q_OS_MACOS
    return Backend::osascript;
#else
    return Backend::gio;
#endif
}

std::optional<WebDavMount::Backend> WebDavMount::backendNamed(const QString& name)
{
    if (name == QLatin1String("gio"))
        return Backend::gio;
    if (name == QLatin1String("osascript"))
        return Backend::osascript;
    return std::nullopt;
}

WebDavMount::WebDavMount(Backend backend) : _backend(backend) {}

std::optional<WebDavMount::Command> WebDavMount::commandFor(const WebDavConnection& connection, Backend backend)
{
    const QString target = connection.connectUrl();
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An address without a host is refused as well, as is one that strict parsing rejects; mount
    // reports either as unsupported.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return backend == Backend::osascript ? osascriptCommand(connection, target) : gioCommand(connection, url);
}

QString WebDavMount::cleanFailure(const QByteArray& standardError, const QByteArray& standardOutput)
{
    // Trimming comes before the test, so output of nothing but white space counts as empty and the
    // next source is tried.
    const QString error = QString::fromUtf8(standardError).trimmed();
    if (!error.isEmpty())
        return error;
    const QString output = QString::fromUtf8(standardOutput).trimmed();
    return output.isEmpty() ? QStringLiteral("error") : output;
}

QCoro::Task<WebDavMountResult> WebDavMount::mount(WebDavConnection connection) const
{
    const auto command = commandFor(connection, _backend);
    if (!command)
        co_return WebDavMountResult{false, kUnsupported};
    // An exception from running the tool becomes an ordinary failed result carrying its text.
    try {
        auto running = runCommand(*command);
        co_return co_await std::move(running);
    } catch (const std::exception& error) {
        co_return WebDavMountResult{false, QString::fromUtf8(error.what())};
    }
}

} // namespace orbvane
