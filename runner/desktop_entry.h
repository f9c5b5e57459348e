#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// The parts of an installed application's desktop entry (a ".desktop"
// file) that name the application and the program it starts.
struct DesktopEntry {
    QString type;
    // The untranslated "Name".
    QString name;
    QString exec;
    bool hidden = false;
    bool noDisplay = false;

    static std::optional<DesktopEntry> read(const QString& path);
    // Nothing when the text has no [Desktop Entry] group.
    static std::optional<DesktopEntry> parse(const QByteArray& text);

    // An application that menus list.
    bool isListedApplication() const;
    // The program the Exec line starts, as written there (after an
    // "env VAR=value" prefix); empty when there is none.
    QString program() const;
    // The file name a process of this program shows: the program found on
    // PATH with its links followed, else the name as written.
    QString executableName() const;
    // Every file name a process of this program may show.
    QStringList executableNames() const;

    // The Exec value split into arguments, quotes and escapes removed.
    static QStringList splitExec(const QString& exec);
};

} // namespace orbvane
