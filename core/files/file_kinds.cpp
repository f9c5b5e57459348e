/*
 * Sorts files mainly by the ending of their names, with separate lists for what a file is, which
 * icon it gets and what opening it does. The lists overlap, so one name can pass several tests
 * ("a.ts" is both video and text) and a caller's order of asking matters. fileIconOf() and
 * opensAsOf() each reduce a name to one enum value, which the word functions turn into text.
 * looksBinary() and urlFromShortcut() judge content passed in by the caller, and only
 * isRunnableFile() touches the disk.
 */
#include "core/files/file_kinds.h"

#include "core/files/file_stat.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace orbvane {
namespace {

bool nameMatches(const QString& name, const char* pattern)
{
    const QRegularExpression re(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

// Only the name is lower-cased, so the endings passed in must already be in lower case.
bool nameEndsWithAny(const QString& name, const QStringList& endings)
{
    const QString lower = name.toLower();
    for (const QString& ending : endings) {
        if (lower.endsWith(ending))
            return true;
    }
    return false;
}

} // namespace

bool isImageName(const QString& name)
{
    static const QRegularExpression re(
        QStringLiteral("\\.(jpg|jpeg|jpe|jfif|png|apng|gif|webp|bmp|wbmp|dib|heic|heif|ico|cur|avif|tif|tiff|svg)$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool isSvgName(const QString& name)
{
    return name.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

bool isUrlShortcutName(const QString& name)
{
    return name.endsWith(QStringLiteral(".url"), Qt::CaseInsensitive);
}

bool isAudioFile(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("\\.(m4a|mp3|aac|wav|ogg|oga|opus|flac|amr|aiff|aif|wma)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool isArchiveFile(const QString& name)
{
    // Compressed tars are listed by their full ending: "a.tar.gz" matches, while a lone "a.gz"
    // does not.
    static const QStringList endings{QStringLiteral(".zip"),  QStringLiteral(".tar"),     QStringLiteral(".tar.gz"),
                                     QStringLiteral(".tgz"),  QStringLiteral(".tar.bz2"), QStringLiteral(".tbz"),
                                     QStringLiteral(".tbz2"), QStringLiteral(".tar.xz"),  QStringLiteral(".txz")};
    return nameEndsWithAny(name, endings);
}

bool isVideoName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("\\.(mp4|mov|mkv|avi|webm|m4v|3gp|flv|wmv|mpg|mpeg|ts)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool isPdfName(const QString& name)
{
    return name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
}

bool isHtmlDocName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("\\.(mht|mhtml|html|htm|xhtml)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool isTextName(const QString& name)
{
    // Nothing is needed before the dot, so ".env" and ".gitignore" match as whole names.
    static const QRegularExpression re(
        QStringLiteral("\\.(txt|text|md|markdown|log|csv|tsv|json|jsonl|xml|yaml|yml|toml|ini|cfg|conf|properties|"
                       "env|sh|bash|zsh|fish|ps1|bat|cmd|py|rb|pl|php|js|mjs|cjs|ts|tsx|jsx|css|scss|less|c|h|cc|"
                       "cpp|cxx|hpp|hh|m|mm|java|kt|kts|swift|go|rs|dart|cs|fs|lua|r|sql|gradle|cmake|mk|tex|rst|"
                       "adoc|srt|vtt|diff|patch|gitignore|stignore|url|sass|hxx|vue|svelte|makefile|dockerfile|"
                       "editorconfig)$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool isBrowserImageName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("\\.(jpg|jpeg|png|gif|webp|bmp|heic)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool isBrowserVideoName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("\\.(mp4|mov|mkv|avi|webm|m4v|3gp)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

// Expects a bare name: it tests the first character and the whole name, so ".cache" is hidden
// while "docs/.cache" is not.
bool isHiddenName(const QString& name)
{
    if (name.startsWith(QLatin1Char('.')))
        return true;
    const QString lower = name.toLower();
    return lower == QLatin1String("desktop.ini") || lower == QLatin1String("thumbs.db");
}

// The lists share no ending, so the order of the tests does not affect the result. They differ
// from those of opensAsOf(): "a.rar" gets the zip icon yet opens in the pager, and "a.tgz" opens
// as an archive but shows the plain file icon.
FileIcon fileIconOf(const QString& name)
{
    const QString lower = name.toLower();
    if (nameMatches(lower, "\\.(jpg|jpeg|png|gif|webp|bmp|heic)$"))
        return FileIcon::image;
    if (nameMatches(lower, "\\.(mp4|mov|mkv|avi|webm)$"))
        return FileIcon::film;
    if (nameMatches(lower, "\\.(mp3|wav|flac|ogg|m4a)$"))
        return FileIcon::audio;
    if (nameMatches(lower, "\\.(pdf|doc|docx|txt|rtf|xls|xlsx|ppt|pptx)$"))
        return FileIcon::document;
    if (nameMatches(lower, "\\.(zip|rar|7z|tar|gz)$"))
        return FileIcon::zip;
    return FileIcon::file;
}

QString fileIconWord(FileIcon icon)
{
    switch (icon) {
    case FileIcon::image:
        return QStringLiteral("image");
    case FileIcon::film:
        return QStringLiteral("film");
    case FileIcon::audio:
        return QStringLiteral("audio");
    case FileIcon::document:
        return QStringLiteral("document");
    case FileIcon::zip:
        return QStringLiteral("zip");
    case FileIcon::file:
        break;
    }
    return QStringLiteral("file");
}

// Whatever the three tests refuse goes to the pager, including videos outside the narrower list:
// "a.flv" passes isVideoName() but not isBrowserVideoName().
OpensAs opensAsOf(const QString& name)
{
    if (isArchiveFile(name))
        return OpensAs::archive;
    if (isAudioFile(name))
        return OpensAs::audio;
    if (isBrowserVideoName(name))
        return OpensAs::video;
    return OpensAs::pager;
}

QString opensAsWord(OpensAs opensAs)
{
    switch (opensAs) {
    case OpensAs::archive:
        return QStringLiteral("archive");
    case OpensAs::audio:
        return QStringLiteral("audio");
    case OpensAs::video:
        return QStringLiteral("video");
    case OpensAs::pager:
        break;
    }
    return QStringLiteral("pager");
}

// left() takes all of a shorter input, and empty content is not binary. A zero at index 8,191
// counts, one at index 8,192 is not seen. UTF-16 text with Latin letters holds zero bytes and so
// counts as binary.
bool looksBinary(const QByteArray& bytes)
{
    return bytes.left(kBinaryProbeBytes).contains('\0');
}

std::optional<QString> urlFromShortcut(const QString& text)
{
    // Multiline mode lets "^" and "$" match at each line, so the key must start its line after
    // optional blanks, and "BASEURL=" is passed over. The section heading is not checked, and the
    // first matching line decides.
    static const QRegularExpression re(QStringLiteral("^[ \\t]*URL[ \\t]*=[ \\t]*(.+?)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString url = match.captured(1).trimmed();
    // For "URL=" followed by two blanks the pattern gives one back to the capture, so a match can
    // still be empty once trimmed.
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

bool isRunnableFile(const QString& path)
{
    static const QRegularExpression scripts(
        QStringLiteral("\\.(sh|bash|zsh|csh|ksh|fish|run|bin|appimage|exe|com|bat|cmd|ps1|vbs|jar|desktop|py|pl|rb|"
                       "command|msi|deb|rpm)$"),
        QRegularExpression::CaseInsensitiveOption);
    // The name alone settles this, so "x.sh" counts even without an execute bit or when nothing
    // exists at the path.
    if (scripts.match(path).hasMatch())
        return true;
    const auto stat = statPath(path);
    // Folders commonly carry the execute bit as well, so only regular files are asked for it.
    return stat && stat->isRegular && QFileInfo(path).isExecutable();
}

} // namespace orbvane
