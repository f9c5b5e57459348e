#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace orbvane {

class ClipboardAccess;
class Clock;

// One file to make from the clipboard: an existing file to copy (it keeps
// its name), or bytes to write under a name.
struct ClipboardEntry {
    QString sourcePath{};
    QString fileName{};
    QByteArray bytes{};
    bool isSource() const { return !sourcePath.isEmpty(); }
    friend bool operator==(const ClipboardEntry&, const ClipboardEntry&) = default;
};

// What a clipboard read needs besides the clipboard: the paste formats
// ("png" keeps images PNG, else JPEG; "md" names text ".md", else ".txt"),
// the clock for names and the web-archive writer for CF_HTML pages.
struct ClipboardReadOptions {
    QString imageFormat = QStringLiteral("jpg");
    QString textFormat = QStringLiteral("txt");
    std::function<QCoro::Task<QByteArray>(QString html, std::optional<QString> sourceUrl)> buildArchive{};
};

// The clipboard as files, first kind that yields something: existing
// regular files; an image (re-encoded; an SVG drawing kept as ".svg" as it
// came, never drawn; kept as raw ".png" bytes when it does not decode); CF_HTML as a ".mht" archive; text as a ".url"
// shortcut for a link, else ".txt"/".md". Empty when nothing is usable.
QCoro::Task<QList<ClipboardEntry>> readClipboardEntries(ClipboardAccess& clipboard, Clock& clock,
                                                        ClipboardReadOptions options);
// Writes ENTRIES into FOLDER under free names ("name (2).png"); a failing
// entry is skipped. The number written.
int writeClipboardEntries(const QList<ClipboardEntry>& entries, const QString& folder);
// The clipboard into ROOT/#notes: the number of files written (0 for an
// empty root, an empty clipboard or a folder that cannot be made).
QCoro::Task<int> saveClipboardToNotes(ClipboardAccess& clipboard, Clock& clock, QString root,
                                      ClipboardReadOptions options);
// Puts PATHS on the clipboard as files; nothing for an empty list; failures
// are ignored.
void copyFilesToClipboard(ClipboardAccess& clipboard, const QStringList& paths);

} // namespace orbvane
