#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace orbvane {

class Clock;

// How every capture tool names what it saves, and the service folder it
// saves into: "#notes" at the top of a slot's shared folder.

inline const QString kNotesFolderName = QStringLiteral("#notes");

// Local date and time as "2026-03-07_09-05-03": the year as a plain number,
// the rest two digits each.
QString captureStamp(const QDateTime& local);
// The stamp of CLOCK's now, ".", EXT.
QString captureFileName(const Clock& clock, const QString& ext = QStringLiteral("jpg"));
// ROOT without a trailing "/", "/#notes".
QString notesFolderOf(const QString& root);

// A typed link: trimmed; with "https://" in front unless it holds "://".
QString normalizeWebUrl(const QString& text);
// Whole minutes (not capped), ":", seconds, each at least two digits:
// 125 minutes and 3 seconds are "125:03".
QString formatElapsed(qint64 seconds);
// The file name a text note is stored under: "\" and "/" made "_",
// trimmed; the capture name ".txt" for "", "." and ".."; ".txt" added when
// the name has no dot. Control characters and direction overrides are
// dropped first.
QString textNoteFileName(const QString& typed, const Clock& clock);

// An Internet Shortcut file: "[InternetShortcut]", "URL=" and the address,
// each line ended by CR LF. None unless the address is one a shortcut may
// hold (looksLikeWebUrl): a line break in it would add keys of its own.
std::optional<QString> urlShortcutContent(const QString& url);
// The link's host with \ / : * ? " < > | made "_", ".url"; the capture name
// ".url" when the address has no host or does not parse.
QString urlShortcutName(const QString& url, const Clock& clock);

} // namespace orbvane
