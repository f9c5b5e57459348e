/*
 * Builds the file and folder names that captures are saved under, and a few small texts around
 * them. captureFileName turns the clock's time into a local stamp, and the note and shortcut names
 * fall back to it when the typed text or link leaves no usable name. Nothing is remembered between
 * calls, so two calls within one second give the same stamp.
 */
#include "core/capture/capture_names.h"

#include "core/capture/clipboard_names.h"
#include "core/util/clock.h"
#include "core/util/hidden_characters.h"

#include <QUrl>

namespace orbvane {
namespace {

QString twoDigits(int value)
{
    // The width is a minimum: 7 gives "07", while 123 would stay "123".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QDateTime localNow(const Clock& clock)
{
    return QDateTime::fromMSecsSinceEpoch(clock.nowMs()).toLocalTime();
}

} // namespace

QString captureStamp(const QDateTime& local)
{
    const QDate date = local.date();
    const QTime time = local.time();
    return QString::number(date.year()) + QLatin1Char('-') + twoDigits(date.month()) + QLatin1Char('-') +
           twoDigits(date.day()) + QLatin1Char('_') + twoDigits(time.hour()) + QLatin1Char('-') +
           twoDigits(time.minute()) + QLatin1Char('-') + twoDigits(time.second());
}

QString captureFileName(const Clock& clock, const QString& ext)
{
    return captureStamp(localNow(clock)) + QLatin1Char('.') + ext;
}

QString notesFolderOf(const QString& root)
{
    // "/srv/a//" gives "/srv/a/#notes". An empty root gives "/#notes", just as "/" does;
    // saveClipboardToNotes returns on an empty root before it gets here.
    QString base = root;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + kNotesFolderName;
}

QString normalizeWebUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.contains(QLatin1String("://")))
        return trimmed;
    return QStringLiteral("https://") + trimmed;
}

QString formatElapsed(qint64 seconds)
{
    // Without the clamp, -5 would come out as "00:-5" instead of "00:00".
    const qint64 safe = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(safe / 60, 2, 10, QLatin1Char('0')).arg(safe % 60, 2, 10, QLatin1Char('0'));
}

QString textNoteFileName(const QString& typed, const Clock& clock)
{
    // Hidden characters go before the checks below: dropped later, they could turn an accepted
    // name into "" or "..".
    QString name = withoutHiddenCharacters(typed);
    name.replace(QLatin1Char('\\'), QLatin1Char('_')).replace(QLatin1Char('/'), QLatin1Char('_'));
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return captureFileName(clock, QStringLiteral("txt"));
    if (!name.contains(QLatin1Char('.')))
        name += QLatin1String(".txt");
    return name;
}

std::optional<QString> urlShortcutContent(const QString& url)
{
    if (!looksLikeWebUrl(url))
        return std::nullopt;
    return QStringLiteral("[InternetShortcut]\r\nURL=") + url + QStringLiteral("\r\n");
}

QString urlShortcutName(const QString& url, const Clock& clock)
{
    // Text without a scheme parses with no host, so it ends at the stamp name below.
    const QUrl parsed(url, QUrl::StrictMode);
    QString host = parsed.isValid() ? withoutHiddenCharacters(parsed.host()) : QString();
    static const QString reserved = QStringLiteral("\\/:*?\"<>|");
    for (QChar& c : host) {
        if (reserved.contains(c))
            c = QLatin1Char('_');
    }
    host = host.trimmed();
    if (host.isEmpty())
        return captureFileName(clock, QStringLiteral("url"));
    return host + QStringLiteral(".url");
}

} // namespace orbvane
