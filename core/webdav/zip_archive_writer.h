#pragma once

#include <QString>

#include <tl/expected.hpp>

#include <functional>
#include <stop_token>

namespace orbvane {

// Writes a folder tree into a ZIP file on disk (libarchive), streaming each
// file through, so memory stays flat. Links are followed only to files that
// stay inside `canonicalRoot`; links to folders are left out (no loops).
// The tree is walked by descriptors, never by re-opening names.
class ZipArchiveWriter {
public:
    // Called with an entry's relative name after it is listed and before it
    // is opened: the moment a swapped name would matter.
    using EntryHook = std::function<void(const QString& relativeName)>;
    // Why the archive could not be written, on failure; a stop request
    // ends the work between two entries or two pieces of a file.
    static tl::expected<void, QString> write(const QString& folder, const QString& zipPath,
                                             const QString& canonicalRoot, std::stop_token stop = {},
                                             const EntryHook& beforeOpen = {});
};

} // namespace orbvane
