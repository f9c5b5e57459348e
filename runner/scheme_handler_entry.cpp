/*
 * Builds the text of a desktop entry for one executable and brings the file at the entry path in
 * line with it. The whole text is compared, so a changed executable path or template leads to a
 * rewrite, while an unchanged entry costs one read.
 */
#include "runner/scheme_handler_entry.h"

#include "runner/login_item.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace orbvane {

QString SchemeHandlerEntry::defaultEntryPath()
{
    const auto dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(dir).filePath(QStringLiteral("applications/halvora-connect.desktop"));
}

SchemeHandlerEntry::SchemeHandlerEntry(QString entryPath, QString executable)
    : _entryPath(std::move(entryPath)), _executable(std::move(executable))
{
}

QByteArray SchemeHandlerEntry::entryText(const QString& executable)
{
    // arg() fills in %1 only; %u is no numbered place marker, so it stays in the text, where the
    // desktop puts the link.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Halvora Connect\n"
                                        "Exec=%1 %u\n"
                                        "Terminal=false\n"
                                        "MimeType=x-scheme-handler/orbvane;\n")
                             .arg(LoginItem::quotedExecArgument(executable));
    return text.toUtf8();
}

QString SchemeHandlerEntry::ensureRegistered() const
{
    const QByteArray text = entryText(_executable);
    QFile existing(_entryPath);
    // A missing or unreadable entry is treated like an outdated one and falls through to the
    // write.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text)
        return {};
    if (!QDir().mkpath(QFileInfo(_entryPath).absolutePath()))
        return QStringLiteral("cannot create the folder of %1").arg(_entryPath);
    QSaveFile file(_entryPath);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return {};
    return QStringLiteral("cannot write %1: %2").arg(_entryPath, file.errorString());
}

} // namespace orbvane
