#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orbvane {

// The system clipboard as the capture tools read and write it.
class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;
    // Local paths of the file addresses on the clipboard, in order.
    virtual QStringList filePaths() const = 0;
    // The image as the clipboard offers it, encoded; empty without one.
    virtual QByteArray imageBytes() const = 0;
    // The HTML flavour as offered; empty without one.
    virtual QString html() const = 0;
    virtual QString text() const = 0;
    // Replaces the clipboard's content by these files (as "text/uri-list"
    // and, for text editors, their paths one per line).
    virtual void setFilePaths(const QStringList& paths) = 0;
};

} // namespace orbvane
