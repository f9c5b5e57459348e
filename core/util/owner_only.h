#pragma once

#include <QString>

namespace orbvane {

// Files that hold secrets (the preference file keeps server passwords and
// keys) are the user's alone: 0600, in folders of 0700 where the folder is
// the app's own.

// Makes FOLDER and its missing parents; what it creates is 0700 and FOLDER
// itself loses any group or other access. False when it cannot.
bool makeOwnerOnlyFolder(const QString& folder);
// Drops group and other access from the file or folder at PATH (a missing
// one is fine). False when it cannot.
bool restrictToOwner(const QString& path);

} // namespace orbvane
