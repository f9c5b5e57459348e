#pragma once

#include <QString>

namespace orbvane {

// Starting the application at login. On this desktop that is an XDG
// autostart entry, "halvora-connect.desktop" in the user's autostart
// folder, whose Exec line starts the given executable.
class LoginItem {
public:
    // <config folder>/autostart/halvora-connect.desktop
    static QString defaultEntryPath();

    LoginItem(QString entryPath, QString executable);

    const QString& entryPath() const { return _entryPath; }
    bool isRegistered() const;

    // Write (atomically) or remove the entry. The answer is the reason of a
    // failure, empty on success.
    QString registerItem() const;
    QString unregisterItem() const;

    // The entry's text for the executable.
    static QByteArray entryText(const QString& executable);
    // The executable as one quoted argument of an Exec value, escaped as a
    // desktop entry's string value.
    static QString quotedExecArgument(const QString& executable);

private:
    QString _entryPath;
    QString _executable;
};

} // namespace orbvane
