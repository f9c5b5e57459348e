/*
 * Maps a file name to its format: the extension becomes a key, the key is looked up in a fixed
 * table, and the matching row is unpacked into lists of Mac identifiers, MIME types and Windows
 * clipboard format names. A name without a usable or known extension gets the generic row, so a
 * lookup always yields a format. The table is constant and nothing is cached, so the functions
 * share no changing state and each call splits the row texts anew.
 */
#include "core/files/file_format_table.h"

#include <array>

namespace orbvane {
namespace {

// Plain character pointers let the whole table be a compile-time constant; words() does the
// splitting at lookup. The texts are read as Latin-1, so a row must not hold other characters.
struct FormatRow {
    // Lower case and without the dot, because fileFormatKey() yields keys in that form and the
    // comparison is case-sensitive. A key belongs in one row only: the search stops at the first
    // match.
    const char* keys;
    const char* macIdentifiers;
    const char* mimeTypes;
    // Empty where a row names none, which words() turns into an empty list.
    const char* windowsFormats;
};

// Keys, identifiers and types are space-separated lists; one row per format.
constexpr std::array kRows{
    FormatRow{"txt log", "public.utf8-plain-text public.plain-text", "text/plain", ""},
    FormatRow{"md", "net.daringfireball.markdown", "text/markdown", ""},
    FormatRow{"html htm", "public.html", "text/html", ""},
    FormatRow{"json", "public.json", "application/json", ""},
    FormatRow{"csv", "public.comma-separated-values-text", "text/csv", ""},
    FormatRow{"rtf", "public.rtf", "application/rtf", ""},
    FormatRow{"pdf", "com.adobe.pdf", "application/pdf", ""},
    FormatRow{"doc", "com.microsoft.word.doc", "application/msword", ""},
    FormatRow{"docx", "org.openxmlformats.wordprocessingml.document",
              "application/vnd.openxmlformats-officedocument.wordprocessingml.document", ""},
    FormatRow{"xls", "com.microsoft.excel.xls", "application/vnd.ms-excel", ""},
    FormatRow{"xlsx", "org.openxmlformats.spreadsheetml.sheet",
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", ""},
    FormatRow{"ppt", "com.microsoft.powerpoint.ppt", "application/vnd.ms-powerpoint", ""},
    FormatRow{"pptx", "org.openxmlformats.presentationml.presentation",
              "application/vnd.openxmlformats-officedocument.presentationml.presentation", ""},
    FormatRow{"epub", "org.idpf.epub-container", "application/epub+zip", ""},
    FormatRow{"jpg jpeg", "public.jpeg", "image/jpeg", "JFIF"},
    FormatRow{"png", "public.png", "image/png", "PNG"},
    FormatRow{"gif", "com.compuserve.gif", "image/gif", "GIF"},
    FormatRow{"webp", "org.webmproject.webp", "image/webp", ""},
    FormatRow{"tiff tif", "public.tiff", "image/tiff", "NativeShell_CF_6"},
    FormatRow{"bmp", "com.microsoft.bmp", "image/bmp", ""},
    FormatRow{"ico", "com.microsoft.ico", "image/vnd.microsoft.icon", ""},
    FormatRow{"heic", "public.heic", "image/heic", ""},
    FormatRow{"heif", "public.heif", "image/heif", ""},
    FormatRow{"svg", "public.svg-image", "image/svg+xml", ""},
    FormatRow{"mp4", "public.mpeg-4", "video/mp4", ""},
    FormatRow{"mov", "com.apple.quicktime-movie", "video/quicktime", ""},
    FormatRow{"m4v", "com.apple.m4v-video", "video/x-m4v", ""},
    FormatRow{"avi", "public.avi", "video/x-msvideo", ""},
    FormatRow{"mpeg mpg", "public.mpeg", "video/mpeg", ""},
    FormatRow{"webm", "org.webmproject.webm", "video/webm", ""},
    FormatRow{"wmv", "com.microsoft.wmv", "video/x-ms-wmv", ""},
    FormatRow{"flv", "com.adobe.flash-video", "video/x-flv", ""},
    FormatRow{"mkv", "org.matroska.mkv", "video/x-matroska", ""},
    FormatRow{"ts", "com.apple.mpeg-2-transport-stream", "video/mp2t", ""},
    FormatRow{"mp3", "public.mp3", "audio/mpeg", ""},
    FormatRow{"m4a", "public.mpeg-4-audio", "audio/mp4", ""},
    FormatRow{"oga", "org.xiph.ogg.vorbis", "audio/ogg", ""},
    FormatRow{"ogg", "org.xiph.ogg.theora", "video/ogg", ""},
    FormatRow{"aac", "public.aac-audio", "audio/aac", ""},
    FormatRow{"wav", "public.wav", "audio/wav", ""},
    FormatRow{"opus", "org.xiph.opus", "audio/opus", ""},
    FormatRow{"flac", "org.xiph.flac", "audio/flac", ""},
    FormatRow{"zip", "public.zip-archive", "application/zip", ""},
    FormatRow{"tar", "public.tar-archive", "application/x-tar", ""},
    FormatRow{"gz", "public.gzip", "application/gzip", ""},
    FormatRow{"bz2", "public.bzip2-archive", "application/x-bzip2", ""},
    FormatRow{"xz", "public.xz-archive", "application/x-xz", ""},
    FormatRow{"rar", "com.rarlab.rar", "application/vnd.rar", ""},
    FormatRow{"7z", "org.7-zip.7-zip-archive", "application/x-7z-compressed", ""},
    FormatRow{"jar", "com.sun.java-archive", "application/java-archive", ""},
    FormatRow{"dmg", "com.apple.disk-image-udif", "application/x-apple-diskimage", ""},
    FormatRow{"iso", "public.iso-image", "application/x-iso9660-image", ""},
    FormatRow{"deb", "org.debian.deb-archive", "application/vnd.debian.binary-package", ""},
    FormatRow{"rpm", "com.redhat.rpm-archive", "application/x-rpm", ""},
    FormatRow{"apk", "com.android.package-archive", "application/vnd.android.package-archive", ""},
    FormatRow{"exe", "com.microsoft.windows-executable", "application/vnd.microsoft.portable-executable", ""},
    FormatRow{"msi", "com.microsoft.msi-installer", "application/x-msi", ""},
    FormatRow{"dll", "com.microsoft.windows-dynamic-link-library", "application/x-msdownload", ""},
};

// Kept out of kRows so that neither the search nor fileFormatKeys() meets a row without keys.
const FormatRow kGenericRow{"", "public.data", "application/octet-stream", ""};

// Keeps the order of the list. Empty parts are skipped because splitting "" would otherwise give
// one empty word instead of none.
QStringList words(const char* list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The key comes from the caller, not the row, since a row may serve several: "a.tif" matches the
// row "tiff tif" and its format carries "tif".
FileFormat formatOf(const FormatRow& row, const QString& key)
{
    return {key, words(row.macIdentifiers), words(row.mimeTypes), words(row.windowsFormats)};
}

} // namespace

// Takes what follows the last dot: "Report.PDF" gives "pdf", "a.tar.gz" gives "gz". The dot must
// not be the first character, so ".profile" has no key, nor has "name" or "name.". Expects a bare
// file name, as a dot in a folder's name would count too.
QString fileFormatKey(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 1 ? name.mid(dot + 1).toLower() : QString();
}

FileFormat fileFormatFor(const QString& name)
{
    const QString key = fileFormatKey(name);
    if (!key.isEmpty()) {
        for (const FormatRow& row : kRows) {
            // Compares whole words, so "htm" is found through its own entry and not as a part of
            // "html"; a substring test on the raw text would also accept "ht".
            if (words(row.keys).contains(key))
                return formatOf(row, key);
        }
    }
    // The key is left empty even when the name had an unknown extension, so a caller can tell the
    // generic format by it.
    return formatOf(kGenericRow, QString());
}

// Lists each spelling separately and in table order, beginning "txt", "log", "md".
QStringList fileFormatKeys()
{
    QStringList keys;
    for (const FormatRow& row : kRows)
        keys.append(words(row.keys));
    return keys;
}

} // namespace orbvane
