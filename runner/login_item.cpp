/*
 * Treats the entry file itself as the whole registration state: it is looked up, written or
 * deleted on each call, and nothing is remembered in between. A change made by another program
 * therefore shows at the next query. Writing passes the executable's path through two layers of
 * escaping before it enters the entry's text.
 */
#include "runner/login_item.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace orbvane {

QString LoginItem::defaultEntryPath()
{
    const auto dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(dir).filePath(QStringLiteral("autostart/halvora-connect.desktop"));
}

LoginItem::LoginItem(QString entryPath, QString executable)
    : _entryPath(std::move(entryPath)), _executable(std::move(executable))
{
}

bool LoginItem::isRegistered() const
{
    // Existence alone counts; the entry's content and the executable it names are not compared.
    return QFileInfo::exists(_entryPath);
}

QString LoginItem::quotedExecArgument(const QString& executable)
{
    // Inside a quoted Exec argument, ", `, $ and \ take a backslash; "%"
    // would start a field code and is doubled.
    QString quoted;
    for (const QChar c : executable) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    // The Exec value is itself a string value, whose own escapes apply on
    // top (a line break in a path must not end the entry).
    QString value;
    // The path /opt/50%/a$b is "/opt/50%%/a\$b" after the first pass and "/opt/50%%/a\\$b" after
    // this one. A backslash in the path ends up as four.
    for (const QChar c : u'"' + quoted + u'"') {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QByteArray LoginItem::entryText(const QString& executable)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Halvora Connect\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(quotedExecArgument(executable));
    return text.toUtf8();
}

QString LoginItem::registerItem() const
{
    // QSaveFile does not create folders; mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(QFileInfo(_entryPath).absolutePath()))
        return QStringLiteral("cannot create the folder of %1").arg(_entryPath);
    QSaveFile file(_entryPath);
    const QByteArray text = entryText(_executable);
    // The text goes to a temporary file that commit() renames into place, so a failed write leaves
    // an earlier entry intact.
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return {};
    return QStringLiteral("cannot write %1: %2").arg(_entryPath, file.errorString());
}

QString LoginItem::unregisterItem() const
{
    QFile file(_entryPath);
    // A missing entry counts as success, so the call can be repeated.
    if (!file.exists() || file.remove())
        return {};
    return QStringLiteral("cannot remove %1: %2").arg(_entryPath, file.errorString());
}

} // namespace orbvane
