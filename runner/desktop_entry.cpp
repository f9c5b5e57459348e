#include "runner/desktop_entry.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orbvane {
namespace {

// The escapes of a string value: \s \n \t \r \\.
QString unescapeValue(const QString& raw)
{
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        if (next == u's')
            value += u' ';
        else if (next == u'n')
            value += u'\n';
        else if (next == u't')
            value += u'\t';
        else if (next == u'r')
            value += u'\r';
        else if (next == u'\\')
            value += u'\\';
        else
            value += QString(u'\\') + next;
    }
    return value;
}

QString resolvedPath(const QString& program)
{
    const QString found = QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
    return found.isEmpty() ? QString() : QFileInfo(found).canonicalFilePath();
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& text)
{
    std::optional<DesktopEntry> entry;
    bool inEntryGroup = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Only the first group of that name counts.
            inEntryGroup = !entry && line == QLatin1String("[Desktop Entry]");
            if (inEntryGroup)
                entry.emplace();
            continue;
        }
        if (!inEntryGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        if (key == QLatin1String("Type"))
            entry->type = value;
        else if (key == QLatin1String("Name"))
            entry->name = value;
        else if (key == QLatin1String("Exec"))
            entry->exec = value;
        else if (key == QLatin1String("Hidden"))
            entry->hidden = value == QLatin1String("true");
        else if (key == QLatin1String("NoDisplay"))
            entry->noDisplay = value == QLatin1String("true");
    }
    return entry;
}

bool DesktopEntry::isListedApplication() const
{
    return type == QLatin1String("Application") && !hidden && !noDisplay;
}

QStringList DesktopEntry::splitExec(const QString& exec)
{
    QStringList args;
    QString current;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord)
                args.append(current);
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord)
        args.append(current);
    return args;
}

QString DesktopEntry::program() const
{
    const QStringList args = splitExec(exec);
    qsizetype at = 0;
    if (!args.isEmpty() && QFileInfo(args.first()).fileName() == QLatin1String("env")) {
        at = 1;
        while (at < args.size() && (args[at].contains(u'=') || args[at].startsWith(u'-')))
            ++at;
    }
    return at < args.size() ? args[at] : QString();
}

QString DesktopEntry::executableName() const
{
    const QString resolved = resolvedPath(program());
    return resolved.isEmpty() ? QFileInfo(program()).fileName() : QFileInfo(resolved).fileName();
}

QStringList DesktopEntry::executableNames() const
{
    QStringList names;
    const QString written = QFileInfo(program()).fileName();
    if (!written.isEmpty())
        names.append(written);
    const QString resolved = QFileInfo(resolvedPath(program())).fileName();
    if (!resolved.isEmpty() && !names.contains(resolved))
        names.append(resolved);
    return names;
}

} // namespace orbvane
