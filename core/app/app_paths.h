#pragma once

#include <QString>

namespace orbvane {

// Where the app keeps its files, worked out in this one place so that the
// app and the developer tool find the same folders for the same user:
// - config: the user's config folder itself (the preference file sits
//   directly in it, under the bundle id);
// - state: the app's own folder under the user's data folder (hash cache,
//   folder indexes);
// - cache: the app's own folder under the user's cache folder;
// - log: the app's own folder under the user's state folder.
// Nothing here depends on the running program's name.
class AppPaths {
public:
    // The app's folder name below the user's data, cache and state folders.
    static constexpr const char* kAppFolder = "halvora-connect";

    AppPaths(QString configDir, QString stateDir, QString cacheDir, QString logDir);

    // From HOME and the XDG variables of the running process.
    static AppPaths forCurrentUser();
    // Every folder below `root` (config, state, cache, log): for tests.
    static AppPaths under(const QString& root);

    const QString& configDir() const { return _configDir; }
    const QString& stateDir() const { return _stateDir; }
    const QString& cacheDir() const { return _cacheDir; }
    const QString& logDir() const { return _logDir; }
    // <config>/com.halvoraconnect.app.json
    QString preferencesFile() const;
    // <state>/secrets: the private file of secrets while the system
    // keychain cannot be reached.
    QString secretsDir() const;

    friend bool operator==(const AppPaths&, const AppPaths&) = default;

private:
    QString _configDir;
    QString _stateDir;
    QString _cacheDir;
    QString _logDir;
};

} // namespace orbvane
