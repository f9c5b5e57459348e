#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// Keeps paths inside a root folder, in two views. The lexical view reads
// the text alone: "." and ".." applied, repeated separators folded, no disk
// access. The resolved view asks the file system where the path leads: the
// links of every existing prefix are followed, and only a part that does not
// exist yet is taken as text. A path inside its root lexically may still
// leave it through a link, so a check before touching a file uses the
// resolved view. Names compare byte for byte (case matters, a backslash is a
// name character); an empty path or one holding a NUL is never inside.
class PathConfinement {
public:
    // The components of a relative path: empty and "." ones dropped, ".."
    // taking away the one before it and never climbing above the start.
    static QStringList components(const QString& relativePath);

    // Whether `path` is `root` or lies below it, by text. Both absolute, or
    // both relative to the same folder.
    static bool isLexicallyInside(const QString& root, const QString& path);
    // `path` below `root`, "/"-separated, by text; none unless strictly below.
    static std::optional<QString> relativePath(const QString& root, const QString& path);
    // `root` + "/" + `relative`, cleaned; none when the result would leave
    // the root.
    static std::optional<QString> join(const QString& root, const QString& relative);

    // The path with links resolved; for a part that does not exist (yet),
    // its nearest existing folder resolved and the rest appended as text.
    // None when something that is there cannot be resolved (a dangling link,
    // a link loop).
    static std::optional<QString> resolve(const QString& path);
    // Whether `path`, resolved, lies inside `canonicalRoot` (a root already
    // resolved, see canonical()).
    static bool resolvesInside(const QString& canonicalRoot, const QString& path);
    // The existing path with every link resolved; empty when it is missing.
    static QString canonical(const QString& path);
};

} // namespace orbvane
