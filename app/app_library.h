#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace orbvane {

class ChannelMessenger;

struct AppLibraryOptions {
    // Preference file; empty means the user's default file.
    QString preferencesPath;
    // "system" (Secret Service) or "memory".
    QString keychainKind = QStringLiteral("system");
    // Whether the app's home session runs; the runner's window tests turn
    // it off, since they end while its network work would still run.
    bool homeSession = true;
};

// The app library's one entry point for the runner: starts the app's
// services over the messenger that carries the channels and creates the
// root view. Lives as long as the process.
class AppLibrary {
public:
    AppLibrary(ChannelMessenger& messenger, AppLibraryOptions options = {});
    ~AppLibrary();
    AppLibrary(const AppLibrary&) = delete;
    AppLibrary& operator=(const AppLibrary&) = delete;

    // A new root view over the app's services (the runner makes one); the
    // caller takes ownership through the widget parent it sets.
    QWidget* createRootView(QWidget* parent);

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

} // namespace orbvane
