#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// What the file layer needs of a stat call. Times are milliseconds since the
// epoch, the floor of the file's microseconds.
struct FileStat {
    bool isRegular = false;
    bool isDir = false;
    bool isLink = false;
    qint64 size = 0;
    qint64 mtimeMs = 0;
    qint64 ctimeMs = 0;
    friend bool operator==(const FileStat&, const FileStat&) = default;
};

// None when the path does not exist or cannot be stat'ed. With
// `followLinks` false a link is described itself.
std::optional<FileStat> statPath(const QString& path, bool followLinks = true);

} // namespace orbvane
