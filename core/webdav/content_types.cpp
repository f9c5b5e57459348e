/*
 * Maps a file name to a MIME type by the extension after its last dot, ignoring case. Two entry
 * points, one for QString and one for UTF-8 bytes, share a sorted table and a binary search.
 * Results point at static text, so they need no allocation and stay valid for the whole run.
 */
#include "core/webdav/content_types.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace orbvane {
namespace {

constexpr std::string_view kUnknownType = "application/octet-stream";

struct TypeOfExtension {
    std::string_view extension;
    std::string_view type;
};

// Sorted by extension, for a binary search.
constexpr std::array<TypeOfExtension, 27> kTypes = {{
    {"apk", "application/vnd.android.package-archive"},
    {"css", "text/css"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"gif", "image/gif"},
    {"heic", "image/heic"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "application/javascript"},
    {"json", "application/json"},
    {"mkv", "video/x-matroska"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "application/xml"},
    {"zip", "application/zip"},
}};

// Stops the build when an entry is added out of order, since the binary search could then miss
// extensions that are present.
static_assert(std::is_sorted(kTypes.begin(), kTypes.end(),
                             [](const auto& a, const auto& b) { return a.extension < b.extension; }));

// `extension` in lower case.
std::string_view typeOf(std::string_view extension)
{
    // Finds the first entry not less than the key, which may be a different one: "gz" lands on
    // "heic". Hence the equality test before the type is used.
    const auto it =
        std::lower_bound(kTypes.begin(), kTypes.end(), extension,
                         [](const TypeOfExtension& entry, std::string_view key) { return entry.extension < key; });
    return it != kTypes.end() && it->extension == extension ? it->type : kUnknownType;
}

// Wraps the text without copying it, so pass only text that outlives every use of the result, such
// as the literals in the table.
QByteArray staticBytes(std::string_view text)
{
    return QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// "photo.JPG" gives image/jpeg. "a.tar.gz" is looked up as "gz" and, like a name ending in a dot,
// gets the unknown type.
QByteArray contentTypeForName(const QString& name)
{
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return staticBytes(kUnknownType);
    const QByteArray extension = name.mid(dot + 1).toLower().toUtf8();
    return staticBytes(typeOf(std::string_view(extension.constData(), static_cast<size_t>(extension.size()))));
}

// Avoids converting the name to QString as long as the extension is plain ASCII. Otherwise it
// defers to contentTypeForName() so both agree: the Kelvin sign, for one, lowers to "k".
QByteArrayView contentTypeForUtf8Name(QByteArrayView name)
{
    const auto dot = name.lastIndexOf('.');
    if (dot < 0)
        return kUnknownType;
    const QByteArrayView extension = name.sliced(dot + 1);
    // Unicode case rules can map a non-ASCII letter onto an ASCII one.
    for (const char c : extension)
        if (static_cast<unsigned char>(c) >= 0x80)
            return contentTypeForName(QString::fromUtf8(name)); // a view of static text as well
    char lower[8];
    // The longest extension in the table has four letters, so one that overflows the buffer cannot
    // match. An entry longer than eight would need a larger buffer.
    if (extension.size() > qsizetype(sizeof lower))
        return kUnknownType;
    for (qsizetype i = 0; i < extension.size(); ++i) {
        const char c = extension[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return typeOf(std::string_view(lower, static_cast<size_t>(extension.size())));
}

} // namespace orbvane
