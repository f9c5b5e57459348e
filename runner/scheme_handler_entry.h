#pragma once

#include <QByteArray>
#include <QString>

namespace orbvane {

// The desktop's way to send "orbvane://" links to the app: an XDG desktop
// entry, "halvora-connect.desktop" in the user's applications folder, that
// declares the scheme handler x-scheme-handler/orbvane and starts the given
// executable with the link (a running instance then gets the link over the
// single-instance socket).
class SchemeHandlerEntry {
public:
    // <data folder>/applications/halvora-connect.desktop
    static QString defaultEntryPath();

    SchemeHandlerEntry(QString entryPath, QString executable);

    // The entry's text for the executable.
    static QByteArray entryText(const QString& executable);
    // Writes the entry (atomically) unless it already holds this text. The
    // answer is the reason of a failure, empty on success.
    QString ensureRegistered() const;

private:
    QString _entryPath;
    QString _executable;
};

} // namespace orbvane
