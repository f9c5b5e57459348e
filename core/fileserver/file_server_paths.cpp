/*
 * Answers questions about paths from what is on disk at the moment of the call, and draws random
 * text; no state is kept between calls. Where a path has to stay under a root, both sides are
 * resolved first and any doubt falls back to the root. The folder checks look at entry names and
 * metadata without opening file contents.
 */
#include "core/fileserver/file_server_paths.h"

#include "core/util/path_confinement.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHashFunctions>
#include <QStringList>

#include <openssl/rand.h>

#include <algorithm>
#include <stdexcept>

namespace orbvane::fileserver {
namespace {

// 31 characters; i, l, o, 0 and 1 are absent, as they are easily mistaken for one another.
const QString kAlphabet = QStringLiteral("abcdefghjkmnpqrstuvwxyz23456789");
constexpr int kMaxUniqueSuffix = 9999;

bool pathTaken(const QString& path)
{
    // `exists()` follows links and reports false for one whose target is gone. The second test
    // makes such a link count as taken.
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace

QString norm(const QString& path)
{
    QString p = path.trimmed();
    // The length test keeps the root: "/srv/a//" becomes "/srv/a", but "/" stays "/".
    while (p.size() >= 2 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString uniqueDest(const QString& folder, const QString& name)
{
    QString base = folder;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString direct = base + QLatin1Char('/') + name;
    if (!pathTaken(direct))
        return direct;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden name, not an extension, so ".env" gives ".env (2)". Only
    // the last dot splits: "a.tar.gz" gives "a.tar (2).gz".
    const bool split = dot > 0;
    const QString stem = split ? name.left(dot) : name;
    const QString extension = split ? name.mid(dot) : QString();
    for (int i = 2; i <= kMaxUniqueSuffix; ++i) {
        const QString candidate =
            base + QLatin1Char('/') + stem + QStringLiteral(" (") + QString::number(i) + QLatin1Char(')') + extension;
        if (!pathTaken(candidate))
            return candidate;
    }
    return base + QLatin1Char('/') + stem + QLatin1Char('-') + QString::number(qHash(name)) + extension;
}

QString destWithin(const QString& root, const std::optional<QString>& folder)
{
    if (!folder || folder->trimmed().isEmpty())
        return root;
    // Both paths are resolved before they are compared, so links and ".." cannot make an outside
    // folder look like one inside.
    const QString realRoot = PathConfinement::canonical(root);
    const QString realFolder = PathConfinement::canonical(*folder);
    if (realRoot.isEmpty() || realFolder.isEmpty() || !QFileInfo(realFolder).isDir())
        return root;
    if (realFolder != realRoot && PathConfinement::resolvesInside(realRoot, realFolder))
        return realFolder;
    return root;
}

bool hasRealContent(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QDir dir(folder);
    // An unreadable folder counts as having content, so a caller does not mistake it for an empty
    // one.
    if (!dir.isReadable())
        return true;
    const auto names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(names.begin(), names.end(), [](const QString& name) {
        return !name.startsWith(QLatin1Char('.')) && !name.endsWith(QLatin1String(".part"));
    });
}

QString folderSignature(const QString& root)
{
    QStringList parts;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Only regular files contribute size and time, as in "/r/a.txt|12|1000;". Directories and
        // links add just their path, so a new time on a directory alone does not alter the result.
        if (info.isFile() && !info.isSymLink())
            parts.append(path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                         QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char(';'));
        else
            parts.append(path + QStringLiteral("/;"));
    }
    // Code-unit order, as the text compares.
    std::sort(parts.begin(), parts.end());
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const auto& part : std::as_const(parts))
        hash.addData(part.toUtf8());
    const QByteArray digest = hash.result();
    // The first eight digest bytes form one number, highest byte first: six zero bytes followed by
    // 1 and 2 would give 258.
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(digest[i]);
    return QString::number(value);
}

QString randomCode(int n)
{
    return randomText(kAlphabet, n);
}

QString randomText(const QString& alphabet, int n)
{
    // Bytes at or above the largest multiple of the alphabet's size are
    // drawn again, so every character is equally likely.
    const int size = int(alphabet.size());
    // For 31 characters 256 % 31 is 8, so the limit is 248 and bytes 248 to 255 are skipped. Byte
    // 40 gives index 9, "k". The alphabet needs 1 to 256 characters: zero would divide by zero,
    // and more would make the limit 0 and the loop endless.
    const int limit = 256 - 256 % size;
    QString text;
    text.reserve(n);
    while (text.size() < n) {
        unsigned char bytes[32];
        // A failed draw throws, so no text is ever built from an unfilled buffer.
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            throw std::runtime_error("RAND_bytes failed");
        for (const unsigned char byte : bytes) {
            if (byte < limit && text.size() < n)
                text.append(alphabet.at(byte % size));
        }
    }
    return text;
}

} // namespace orbvane::fileserver
