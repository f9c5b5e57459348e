/*
 * Writes through a QSaveFile, whose temporary file replaces the target at commit(), and turns each
 * failed step into a message.
 */
#include "core/util/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace orbvane {

tl::expected<void, QString> writeFileAtomically(const QString& path, const QByteArray& data,
                                                QFileDevice::Permissions permissions)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return tl::unexpected(QStringLiteral("cannot create folder %1").arg(info.absolutePath()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return tl::unexpected(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    // Empty permissions mean the caller gave none, so QSaveFile's own choice stands.
    if (permissions != QFileDevice::Permissions())
        file.setPermissions(permissions);
    // A short write skips commit(); the temporary file is then discarded and the old target stays.
    if (file.write(data) != data.size() || !file.commit())
        return tl::unexpected(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return {};
}

} // namespace orbvane
