#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orbvane {

// Paths of the WebDAV server: request paths become safe segments that can
// never climb above the request root, and file-system paths are checked
// against the real (link-resolved) root so that no link leads outside it.
class DavPath {
public:
    // The decoded components of a percent-encoded request path: empty and
    // "." components dropped, ".." removes the one before it.
    static QStringList safeSegments(const QByteArray& encodedPath);
    // The root itself, or the folder below it named by an "X-Orbvane-Base"
    // value (URI-encoded; "", "." and ".." components dropped).
    static QString requestRoot(const QString& root, const QByteArray& baseHeader);
    static QString fsPath(const QString& requestRoot, const QStringList& segments);
    // prefix (one trailing "/" dropped) + "/" + encoded segments; "/" at the
    // end for folders.
    static QString href(const QString& prefix, const QStringList& segments, bool folder);
    // Drops the prefix's components from the front of segments when they
    // are all there.
    static QStringList stripPrefix(const QStringList& segments, const QString& prefix);
    static QString xmlEscape(const QString& text);
    // Whether a name (UTF-8) holds a C0 control character, which XML cannot
    // carry: such names are never created, and never shown as display names.
    static bool hasControlCharacter(QByteArrayView utf8Name);
    static bool hasControlCharacter(const QStringList& segments);

    // Whether `path` (followed through links when it exists, else through
    // its nearest existing folder) lies inside `canonicalRoot`.
    static bool resolvesInside(const QString& canonicalRoot, const QString& path);
    // Whether the folder holding `path` lies inside `canonicalRoot`: for
    // operations on the entry itself (a link there is renamed or removed,
    // never followed).
    static bool parentResolvesInside(const QString& canonicalRoot, const QString& path);
    // The root with links resolved; empty when it does not exist.
    static QString canonicalRoot(const QString& root);
};

} // namespace orbvane
