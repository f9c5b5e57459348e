#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

// Path and name rules of the file manager. Paths are absolute, "/"-separated.

// The last component, one trailing "/" removed first.
QString nameOfPath(const QString& path);
// DIR with one trailing "/" removed, "/", NAME.
QString joinPath(const QString& dir, const QString& name);
// The folder holding PATH; the parent of "/x" is "/".
QString parentOfPath(const QString& path);
// PATH with one trailing "/" removed.
QString withoutTrailingSlash(const QString& path);

// Whether CURRENT is the shared root (also true without a root).
bool isAtRoot(const QString& root, const QString& current);
// Whether CURRENT is the root's trash folder itself (not a folder inside it).
bool isInTrash(const QString& root, const QString& current);

// "1023 B", "1.5 KB", "10 MB", "2048 TB".
QString formatSize(qint64 bytes);

// A typed name with white space trimmed and every "/" and "\" made "_".
QString sanitizeName(const QString& name);
// Whether a (sanitized) name may become an entry of a folder: not empty,
// not "." or "..", no NUL or other control character.
bool isAcceptableName(const QString& name);

// Where a copy of NAME goes in DIR without replacing anything: DIR/NAME when
// free, else "stem (N).ext" for the first free N of 2…9999, else
// "stem-H.ext" with H from the name's hash. None when even that is taken.
std::optional<QString> uniqueDestination(const QString& dir, const QString& name);
// The same naming, with TAKEN telling which paths are not free (a save that
// may replace what was there before, but not what it wrote itself).
std::optional<QString> uniqueDestination(const QString& dir, const QString& name,
                                         const std::function<bool(const QString&)>& taken);

// Whether PATH, with links resolved as far as it exists, lies at or below
// ROOT (also resolved). A path leaving the root through a link or ".." is
// outside.
bool isInsideRoot(const QString& root, const QString& path);

} // namespace orbvane
