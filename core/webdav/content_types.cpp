#include "core/webdav/content_types.h"

#include <QHash>

namespace orbvane {
namespace {

const QByteArray kUnknownType = "application/octet-stream";

const QHash<QByteArray, QByteArray>& typesByExtension()
{
    static const QHash<QByteArray, QByteArray> types = {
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
    return types;
}

} // namespace

QByteArray contentTypeForName(const QString& name)
{
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return kUnknownType;
    return typesByExtension().value(name.mid(dot + 1).toLower().toUtf8(), kUnknownType);
}

QByteArray contentTypeForUtf8Name(QByteArrayView name)
{
    const auto dot = name.lastIndexOf('.');
    if (dot < 0)
        return kUnknownType;
    const QByteArrayView extension = name.sliced(dot + 1);
    // Unicode case rules can map a non-ASCII letter onto an ASCII one.
    for (const char c : extension)
        if (static_cast<unsigned char>(c) >= 0x80)
            return contentTypeForName(QString::fromUtf8(name));
    char lower[8];
    if (extension.size() > qsizetype(sizeof lower))
        return kUnknownType;
    for (qsizetype i = 0; i < extension.size(); ++i) {
        const char c = extension[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return typesByExtension().value(QByteArray::fromRawData(lower, extension.size()), kUnknownType);
}

} // namespace orbvane
