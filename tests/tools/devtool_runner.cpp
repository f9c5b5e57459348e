/*
 * Runs the built tool as a child process, passes it the input and collects its exit code and both
 * output streams.
 */
#include "tests/tools/devtool_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

namespace orbvane::test {

DevtoolResult runDevtool(const QStringList& args, const QByteArray& input, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProgram(QDir::current().filePath(QStringLiteral("bin/orbvane-devtool")));
    process.setArguments(args);
    process.start();
    process.write(input);
    // Commands that read standard input up to its end would otherwise keep waiting.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    // A crash is reported as -1.
    return DevtoolResult{.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                         .out = QString::fromUtf8(process.readAllStandardOutput()),
                         .err = QString::fromUtf8(process.readAllStandardError())};
}

} // namespace orbvane::test
