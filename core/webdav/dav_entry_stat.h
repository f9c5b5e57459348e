#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace orbvane {

// What a listing needs of one entry, read with one lstat() and, for a link,
// one stat() of its target: cheaper than QFileInfo's times, which go through
// the local time zone.
struct DavEntryStat {
    bool exists = false; // the entry, or what its link points to, is there
    bool isLink = false;
    bool isDir = false;
    bool isFile = false; // a regular file
    qint64 size = 0;
    qint64 mtimeSecs = 0;

    // Only folders and regular files are served: opening a FIFO, a socket
    // or a device may block, or read what is not a file's content.
    bool servable() const { return exists && (isDir || isFile); }

    static DavEntryStat of(const QString& path);
    // An entry of the folder open as `folderFd` (a descriptor from
    // openFolder()), by its name as the file system spells it: the kernel
    // walks one name instead of the whole path.
    static DavEntryStat at(int folderFd, const char* name);
    // A descriptor for at(), -1 when the folder cannot be opened; the caller
    // closes it.
    static int openFolder(const QString& folder);
    // The names in a folder as the file system spells them, in the order it
    // lists them, without those that begin with "." (so without "." and
    // "..").
    static QList<QByteArray> visibleNamesIn(const QString& folder);
};

} // namespace orbvane
