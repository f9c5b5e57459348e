#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

namespace orbvane {

struct ScreenContext;

// The mounted shell's screen context, looked up at each use (the shell is
// built again after a language change); null while no shell is shown.
using ShellLookup = std::function<const ScreenContext*()>;

// Who watches the tray bridge, the overlay actions and the intake work:
// the devtool prints, tests record. Both may be empty.
struct TrayHooks {
    // Each controller or file-server operation started, with its arguments
    // ("connect" {}, "toggle" {clientId}, "setRemoteEnabled" {clientId,
    // value}, "syncWithDevices" {clientId, force}, ...).
    std::function<void(const QString& operation, const QVariantMap& arguments)> onOperation;
    // Each notice shown: its catalogue key and where it went ("snack": the
    // app's snack bar; "runner": a system notice or a native toast).
    std::function<void(const QString& key, const QString& where)> onNotice;

    void operation(const QString& name, const QVariantMap& arguments = {}) const;
    void notice(const QString& key, const QString& where) const;
};

} // namespace orbvane
