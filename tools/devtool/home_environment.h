#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace orbvane::devtool {

// While it lives, the process's home and XDG folders are folders below
// ROOT: whatever the app builds from them (its default shared folder in the
// home, the file manager's send-to script and entries under the data
// folder, the documents folder) goes to a command's temporary home instead
// of the user's. The variables as they were come back when it goes.
class HomeEnvironment {
public:
    explicit HomeEnvironment(const QString& root);
    ~HomeEnvironment();
    HomeEnvironment(const HomeEnvironment&) = delete;
    HomeEnvironment& operator=(const HomeEnvironment&) = delete;

private:
    void point(const char* name, const QString& folder);

    QList<QPair<const char*, std::optional<QByteArray>>> _saved;
};

} // namespace orbvane::devtool
