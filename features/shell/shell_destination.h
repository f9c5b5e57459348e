#pragma once

#include <QString>

namespace orbvane {

// The icon of a tab, by meaning; the shell view draws it.
enum class ShellIcon { account, home, folder, cloud, tune, server, settings };

// One tab of the shell.
struct ShellDestination {
    ShellIcon icon;
    QString label;
    QString path;

    friend bool operator==(const ShellDestination&, const ShellDestination&) = default;
};

} // namespace orbvane
