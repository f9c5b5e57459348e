/*
 * Works out the helper's folders from the command line, the environment and built-in defaults. The
 * install root is settled first because the default support folder is built on it. Folders given
 * from outside are made absolute here, while the path methods merely append to them.
 */
#include "runner/helper_layout.h"

#include <QCoreApplication>
#include <QDir>

namespace orbvane {
namespace {

// Absolute and without a trailing "/", the way the daemon spells the
// folder it is given, so both sides name the same socket.
QString absoluteFolder(const QString& path)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

HelperLayout HelperLayout::fromEnvironment(const QString& supportDirOption)
{
    HelperLayout layout;
    const QString root = qEnvironmentVariable("ORBVANE_INSTALL_ROOT");
    // "/" counts as no root; kept as a prefix, it would make paths start with "//".
    if (!root.isEmpty() && absoluteFolder(root) != QStringLiteral("/"))
        layout.installRoot = absoluteFolder(root);
    const QString fromEnvironment = qEnvironmentVariable("ORBVANE_SUPPORT_DIR");
    // A folder given explicitly is not prefixed: with root /tmp/r and support folder /srv/s, the
    // socket is /srv/s/helper.sock but the unit stays under /tmp/r.
    if (!supportDirOption.isEmpty())
        layout.supportDir = absoluteFolder(supportDirOption);
    else if (!fromEnvironment.isEmpty())
        layout.supportDir = absoluteFolder(fromEnvironment);
    else
        layout.supportDir = layout.installRoot + QString::fromLatin1(kSupportDir);
    const QString source = qEnvironmentVariable("ORBVANE_HELPER_SOURCE");
    layout.sourceDir = source.isEmpty()
                           ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("helper-bundle"))
                           : absoluteFolder(source);
    return layout;
}

QString HelperLayout::unitPath() const
{
    return installRoot + QStringLiteral("/etc/systemd/system/%1.service").arg(QString::fromLatin1(kLabel));
}

QString HelperLayout::propertyListPath() const
{
    return installRoot + QStringLiteral("/Library/LaunchDaemons/%1.plist").arg(QString::fromLatin1(kLabel));
}

} // namespace orbvane
