/*
 * Helpers shared by the runner tests: paths below a test's own root, programs found beside the
 * test binary, executable scripts and the ending of child processes.
 */
#include "tests/runner/support/runner_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/wait.h>

namespace orbvane::test {

HelperLayout layoutUnder(const QString& root)
{
    HelperLayout layout;
    layout.installRoot = root;
    layout.supportDir = root + QString::fromLatin1(HelperLayout::kSupportDir);
    layout.sourceDir = root + QStringLiteral("/helper-bundle");
    return layout;
}

QString helperProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("orbvane-helper"));
}

QString standInEngine()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("test-engines/standin_engine"));
}

void writeScript(const QString& path, const QByteArray& text)
{
    // Makes the folders above the script first, since opening a file does not create them.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    file.close();
    // Mode 0755: everyone may read and run the script, only the owner may change it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::ExeOther);
}

void killAndReap(pid_t pid)
{
    // kill() takes 0 or a negative number as a group of processes, and -1, which a failed fork
    // returns, as every process it may signal.
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace orbvane::test
