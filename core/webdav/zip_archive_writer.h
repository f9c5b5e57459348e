#pragma once

#include <QString>

#include <tl/expected.hpp>

namespace orbvane {

// Writes a folder tree into a ZIP file on disk (libarchive), streaming each
// file through, so memory stays flat. Links are followed only to files that
// stay inside `canonicalRoot`; links to folders are left out (no loops).
class ZipArchiveWriter {
public:
    // Why the archive could not be written, on failure.
    static tl::expected<void, QString> write(const QString& folder, const QString& zipPath,
                                             const QString& canonicalRoot);
};

} // namespace orbvane
