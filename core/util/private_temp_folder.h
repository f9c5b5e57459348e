#pragma once

#include <QString>

namespace orbvane {

// A folder for this user's temporary files that no other user can have
// made first or can enter. The shared temporary folder lets anyone create
// any name in it: a folder of a fixed name ("orbvane-<uid>") made there by
// someone else would be refused at best and used at worst, so names there
// are random (mkdtemp) and a folder is taken only when it is a real folder
// of this user with mode 0700.
class PrivateTempFolder {
public:
    // "<runtimeDir>/<name>" when runtimeDir (the user's $XDG_RUNTIME_DIR,
    // private to the user) is set and that folder is ours with mode 0700
    // or can be made so; else a folder "<tempPath>/<name>-<uid>-XXXXXX" of
    // ours with mode 0700: the first such that exists (in name order, so
    // every process of this user finds the same one), or a new one made
    // with mkdtemp. Empty when none can be had.
    static QString locate(const QString& runtimeDir, const QString& tempPath, const QString& name);
    // The same for this process: $XDG_RUNTIME_DIR and QDir::tempPath().
    static QString locate(const QString& name);
    // Whether path is a real folder (not a link) of this user that nobody
    // else may enter.
    static bool isOwnPrivate(const QString& path);
};

} // namespace orbvane
