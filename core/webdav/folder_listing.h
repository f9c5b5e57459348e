#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace orbvane {

// The paged JSON listing of one folder for the browser page.
class FolderListing {
public:
    struct Options {
        qint64 offset = 0;
        qint64 limit = 100;
        QString sort = QStringLiteral("name"); // "name", "size" or "time"
        bool descending = false;
    };

    // Reads "offset", "limit", "sort" and "dir" the lenient way: anything
    // unreadable takes its default.
    static Options optionsFromQuery(const QString& offset, const QString& limit, const QString& sort,
                                    const QString& dir);

    // Lists `folder` (one level; names beginning with "." left out; links
    // taken as what they point to, and left out when that lies outside
    // `canonicalRoot`). `segments` are the folder's path below the request
    // root.
    static nlohmann::ordered_json build(const QString& folder, const QStringList& segments,
                                        const QString& canonicalRoot, const Options& options);

    static const QString& trashName();
};

} // namespace orbvane
