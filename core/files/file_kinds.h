#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orbvane {

// How the file manager and the viewers tell files apart by name. Every test
// looks at the end of the name (a path works too) and ignores letter case.
bool isImageName(const QString& name);
bool isSvgName(const QString& name);
bool isUrlShortcutName(const QString& name);
bool isAudioFile(const QString& name);
bool isArchiveFile(const QString& name);
bool isVideoName(const QString& name);
bool isPdfName(const QString& name);
bool isHtmlDocName(const QString& name);
bool isTextName(const QString& name);

// The file manager's narrower tables: which tiles show a picture, which
// files open in the video player.
bool isBrowserImageName(const QString& name);
bool isBrowserVideoName(const QString& name);

// Names the file manager leaves out unless hidden files are shown: dot
// names and the desktop's litter ("desktop.ini", "thumbs.db").
bool isHiddenName(const QString& name);

// The icon a file's row and tile show; narrower than the opening rules (a
// ".m4v" opens as a video but shows the plain file icon).
enum class FileIcon { image, film, audio, document, zip, file };
FileIcon fileIconOf(const QString& name);
QString fileIconWord(FileIcon icon);

// What opening a plain file does in the file manager.
enum class OpensAs { archive, audio, video, pager };
OpensAs opensAsOf(const QString& name);
QString opensAsWord(OpensAs opensAs);

// Content looks binary when its first 8,192 bytes hold a zero byte.
inline constexpr qsizetype kBinaryProbeBytes = 8192;
bool looksBinary(const QByteArray& bytes);

// The address of an Internet Shortcut ("[InternetShortcut]" / "URL=...").
std::optional<QString> urlFromShortcut(const QString& text);

// Files that would run rather than open when handed to the desktop: an
// executable or a script by mode or by name. The file manager shows their
// folder instead.
bool isRunnableFile(const QString& path);

} // namespace orbvane
