#pragma once

#include <QString>
#include <QStringList>

namespace orbvane {

// What a listing needs of one entry, read with one stat() (links followed)
// and one lstat(): cheaper than QFileInfo's times, which go through the
// local time zone.
struct DavEntryStat {
    bool exists = false; // the entry, or what its link points to, is there
    bool isLink = false;
    bool isDir = false;
    qint64 size = 0;
    qint64 mtimeSecs = 0;

    static DavEntryStat of(const QString& path);
    // The names in a folder in the order the file system lists them,
    // without "." and "..".
    static QStringList namesIn(const QString& folder);
};

} // namespace orbvane
