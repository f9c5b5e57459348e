#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

// One entry of an archive as listed: its name as stored (UTF-8), its
// declared size and whether it is a folder entry.
struct ArchiveEntry {
    QString name;
    qint64 size = 0;
    bool dir = false;
    friend bool operator==(const ArchiveEntry&, const ArchiveEntry&) = default;
};

// Bounds that keep a hostile archive from filling memory or the disk.
struct ArchiveLimits {
    qint64 maxEntries = 100'000;
    qint64 maxListedBytes = qint64(8) << 30;
    qint64 maxExtractBytes = qint64(2) << 30;
    // Names are kept for the whole listing: one name, and all of them.
    qint64 maxNameBytes = 4 * 1024;
    qint64 maxNamesBytes = qint64(64) << 20;
};

inline const QString kArchiveUnsupported = QStringLiteral("unsupported");
inline const QString kArchiveTooLarge = QStringLiteral("too large");

// The entries of an archive, or why there are none: "unsupported" (a name
// without a known ending, or content that does not decode) or "too large"
// (past the limits, names' bytes included). Streams through the file; call it off the UI loop.
struct ArchiveListing {
    std::optional<QString> error;
    QList<ArchiveEntry> entries;
};

enum class ArchiveFormat { zip, tar, tarGz, tarBz2, tarXz, unsupported };
// By the lower-cased name, first match wins.
ArchiveFormat archiveFormatOf(const QString& name);

ArchiveListing readArchiveListing(const QString& path, const ArchiveLimits& limits = {});

// "\" as "/", runs of "/" as one, leading "/" and "./" removed: where the
// folders show the entry.
QString normalizeArchiveName(const QString& name);
// The file name an entry is extracted under: its last component with
// \ / : * ? " < > | as "_".
QString extractedFileName(const QString& entryName);

// Writes the entry named ENTRY (as listed) into FOLDER under
// extractedFileName, replacing a file of that name; answers its path, or
// none when the entry is missing, a folder, too large or unreadable.
std::optional<QString> extractArchiveEntry(const QString& path, const QString& entry, const QString& folder,
                                           const ArchiveLimits& limits = {});

} // namespace orbvane
