#pragma once

#include <QString>

namespace orbvane {

// Writes a folder tree into a ZIP file on disk (libarchive), streaming each
// file through, so memory stays flat. Links are followed only to files that
// stay inside `canonicalRoot`; links to folders are left out (no loops).
class ZipArchiveWriter {
public:
    // False (and a reason) when the archive could not be written.
    static bool write(const QString& folder, const QString& zipPath, const QString& canonicalRoot,
                      QString* error = nullptr);
};

} // namespace orbvane
