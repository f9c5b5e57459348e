#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// The desktop's "send to my folder" entry: files chosen in the file manager
// are copied into a slot's folder. On this desktop install() writes, under
// $XDG_DATA_HOME (default ~/.local/share):
//   halvora-connect/send-to-folder.sh          the copy script (executable)
//   nautilus/scripts/Отправить в Halvora       Nautilus's Scripts entry
//   kio/servicemenus/halvora-connect-send.desktop  Dolphin's service menu
// The script copies its arguments into the folder under free names
// ("a (2).txt"): it never replaces a file there. Each install replaces the
// three files (the folder of the slot whose root was set last wins);
// nothing is ever removed. Both file managers read them when their menu
// opens, so no refresh is run.
class DesktopShareTarget {
public:
    // Where the files go and what they copy into.
    struct Place {
        QString home;
        // Empty or relative: HOME/.local/share.
        QString dataHome;
    };

    // Writes the files for ROOT with HOME and XDG_DATA_HOME of the
    // environment; never fails (an empty root, no HOME or any failure leaves
    // things as far as the writes got).
    static QCoro::Task<void> install(QString root);
    // The same, synchronously, for PLACE: the paths written, in the order
    // above; none when nothing could be written (an empty root, no home, a
    // root holding a control character) or a write failed.
    static std::optional<QStringList> writeFiles(const QString& root, const Place& place);
    static Place environmentPlace();

    // "'" + TEXT with each "'" as '\'' + "'": one word for a POSIX shell.
    static QString shSingleQuote(const QString& text);
    // The copy script for ROOT (a shebang and three lines).
    static QString script(const QString& root);
};

} // namespace orbvane
