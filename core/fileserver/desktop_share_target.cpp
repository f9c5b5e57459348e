#include "core/fileserver/desktop_share_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace orbvane {
namespace {

const QString kEntryName = QStringLiteral("Отправить в Halvora");

constexpr QFileDevice::Permissions kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

bool hasControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// An argument of a desktop entry's Exec key: double-quoted with \ " ` $
// escaped and % doubled, then the value's own escaping of backslashes.
QString desktopExecArgument(const QString& text)
{
    QString quoted;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"' || c == u'`' || c == u'$')
            quoted += u'\\';
        quoted += c;
        if (c == u'%')
            quoted += u'%';
    }
    quoted = u'"' + quoted + u'"';
    return quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
}

bool writeFile(const QString& path, const QString& text, bool executable)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    if (!file.commit())
        return false;
    return !executable || QFile::setPermissions(path, kExecutable);
}

} // namespace

QString DesktopShareTarget::shSingleQuote(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return u'\'' + inner + u'\'';
}

QString DesktopShareTarget::script(const QString& root)
{
    // Each file goes to the first free "stem (N).ext" (the extension from
    // the last dot that is not the name's first character), and cp -n
    // keeps anything that appears there meanwhile.
    return QStringLiteral("#!/bin/bash\n") + QStringLiteral("DEST=") + shSingleQuote(root) + u'\n' +
           QStringLiteral("mkdir -p \"$DEST\"\n") +
           QStringLiteral(
               "for f in \"$@\"; do b=\"${f%/}\"; b=\"${b##*/}\"; s=\"$b\"; e=; case \"$b\" in ?*.*) "
               "s=\"${b%.*}\"; e=\".${b##*.}\";; esac; t=\"$b\"; n=2; while [ -e \"$DEST/$t\" ] || [ -L "
               "\"$DEST/$t\" ]; do t=\"$s ($n)$e\"; n=$((n+1)); done; cp -R -n -- \"$f\" \"$DEST/$t\"; done\n");
}

DesktopShareTarget::Place DesktopShareTarget::environmentPlace()
{
    return {qEnvironmentVariable("HOME"), qEnvironmentVariable("XDG_DATA_HOME")};
}

std::optional<QStringList> DesktopShareTarget::writeFiles(const QString& root, const Place& place)
{
    // A control character (a line break above all) would end the quoted
    // folder inside the script and the desktop entry: such a root is not
    // written at all.
    if (root.isEmpty() || place.home.isEmpty() || hasControlCharacter(root))
        return std::nullopt;
    const QString dataHome =
        QDir::isAbsolutePath(place.dataHome) ? place.dataHome : place.home + QStringLiteral("/.local/share");
    if (hasControlCharacter(dataHome))
        return std::nullopt;
    const QString scriptPath = dataHome + QStringLiteral("/halvora-connect/send-to-folder.sh");
    const QString nautilusPath = dataHome + QStringLiteral("/nautilus/scripts/") + kEntryName;
    const QString dolphinPath = dataHome + QStringLiteral("/kio/servicemenus/halvora-connect-send.desktop");
    const QString nautilus =
        QStringLiteral("#!/bin/sh\nexec /bin/bash ") + shSingleQuote(scriptPath) + QStringLiteral(" \"$@\"\n");
    const QString dolphin = QStringLiteral("[Desktop Entry]\n"
                                           "Type=Service\n"
                                           "MimeType=all/all;\n"
                                           "Actions=sendToHalvora;\n"
                                           "\n"
                                           "[Desktop Action sendToHalvora]\n"
                                           "Name=") +
                            kEntryName + QStringLiteral("\nExec=") + desktopExecArgument(scriptPath) +
                            QStringLiteral(" %F\n");
    if (!writeFile(scriptPath, script(root), true) || !writeFile(nautilusPath, nautilus, true) ||
        !writeFile(dolphinPath, dolphin, true))
        return std::nullopt;
    return QStringList{scriptPath, nautilusPath, dolphinPath};
}

QCoro::Task<void> DesktopShareTarget::install(QString root)
{
    try {
        writeFiles(root, environmentPlace());
    } catch (const std::exception&) {
        // Never fails: the entry is a convenience.
    }
    co_return;
}

} // namespace orbvane
