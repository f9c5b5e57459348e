#include "core/webdav/content_types.h"

#include <QHash>

namespace orbvane {

QByteArray contentTypeForName(const QString& name)
{
    static const QHash<QString, QByteArray> types = {
        {"txt", "text/plain"},
        {"html", "text/html"},
        {"htm", "text/html"},
        {"css", "text/css"},
        {"js", "application/javascript"},
        {"json", "application/json"},
        {"xml", "application/xml"},
        {"pdf", "application/pdf"},
        {"zip", "application/zip"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"svg", "image/svg+xml"},
        {"heic", "image/heic"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"mp4", "video/mp4"},
        {"mov", "video/quicktime"},
        {"mkv", "video/x-matroska"},
        {"webm", "video/webm"},
        {"doc", "application/msword"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"xls", "application/vnd.ms-excel"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"apk", "application/vnd.android.package-archive"},
    };
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return "application/octet-stream";
    return types.value(name.mid(dot + 1).toLower(), "application/octet-stream");
}

} // namespace orbvane
