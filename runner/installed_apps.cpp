/*
 * Joins two views of the system on the executable's file name. The desktop entries are first read
 * into a table from file name to application name, then the process folders are walked in
 * ascending id order and looked up in it. A process that fails a step is skipped, so one that ends
 * during the walk does not disturb the rest.
 */
#include "runner/installed_apps.h"

#include "runner/desktop_entry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <optional>
#include <vector>

namespace orbvane {
namespace {

// Executable file name -> the application's name, from every listed entry.
QHash<QString, QString> applicationsByExecutable(const QStringList& dirs)
{
    QHash<QString, QString> byExecutable;
    for (const QString& dir : dirs) {
        QDirIterator files(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const auto entry = DesktopEntry::read(files.next());
            if (!entry || !entry->isListedApplication())
                continue;
            // One entry can give several names. A name already in the table is kept, which lets
            // earlier folders win; within one folder the order is the iterator's, which is
            // unsorted.
            for (const QString& name : entry->executableNames()) {
                if (!byExecutable.contains(name))
                    byExecutable.insert(name, entry->name);
            }
        }
    }
    return byExecutable;
}

// The real user id on the process's "Uid:" status line.
std::optional<uid_t> processUid(const QString& processDir)
{
    QFile status(processDir + QStringLiteral("/status"));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        bool ok = false;
        // The line holds four ids separated by tabs, the real one first:
        // "\t1000\t1000\t1000\t1000" is simplified to "1000 1000 1000 1000" and gives 1000.
        const uid_t uid = line.mid(4).simplified().split(' ').value(0).toUInt(&ok);
        return ok ? std::optional(uid) : std::nullopt;
    }
    return std::nullopt;
}

QString executableFileName(const QString& processDir)
{
    // An unreadable link gives an empty target and so an empty name, which running() skips.
    QString target = QFileInfo(processDir + QStringLiteral("/exe")).symLinkTarget();
    // A program replaced on disk while it runs (an update) keeps its name.
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return QFileInfo(target).fileName();
}

std::vector<qint64> processIds(const QString& procDir)
{
    std::vector<qint64> pids;
    for (const QString& name : QDir(procDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        // Folders such as "sys" do not convert to a number and are left out.
        const qint64 pid = name.toLongLong(&ok);
        if (ok)
            pids.push_back(pid);
    }
    // Sorted as numbers, so that 999 comes before 1000; running() relies on this to keep the
    // lowest id.
    std::sort(pids.begin(), pids.end());
    return pids;
}

} // namespace

QVariantList InstalledApps::running()
{
    return running(Sources{});
}

QVariantList InstalledApps::running(const Sources& sources)
{
    const QHash<QString, QString> applications = applicationsByExecutable(sources.applicationDirs);
    QVariantList apps;
    QSet<QString> listed;
    for (const qint64 pid : processIds(sources.procDir)) {
        const QString processDir = sources.procDir + u'/' + QString::number(pid);
        // Without a readable status the result is empty, which compares unequal to every uid.
        if (processUid(processDir) != sources.uid)
            continue;
        const QString executable = executableFileName(processDir);
        if (executable.isEmpty() || !applications.contains(executable) || listed.contains(executable))
            continue;
        listed.insert(executable);
        apps.append(QVariantMap{
            {QStringLiteral("packageName"), executable},
            {QStringLiteral("appName"), applications.value(executable)},
            {QStringLiteral("uid"), pid},
            {QStringLiteral("isSystem"), false},
        });
    }
    return apps;
}

} // namespace orbvane
