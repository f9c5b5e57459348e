/*
 * Reads one folder level into memory, sorts all of it, then cuts out the page asked for and
 * renders only that page as JSON. The sort has to come before the cut, since a page has a meaning
 * only within the full order. Nothing is kept between calls, so each page reads the folder again
 * and can differ if the folder changed meanwhile.
 */
#include "core/webdav/folder_listing.h"

#include "core/webdav/dav_path.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace orbvane {
namespace {

struct Entry {
    QString name;
    // Lowered once here rather than at each comparison of the sort.
    QString lowerName;
    bool dir = false;
    qint64 size = 0;
    qint64 mtimeMs = 0;
};

// Negative numbers pass through as they are; build() copes with them when it cuts the page.
qint64 parseInteger(const QString& text, qint64 fallback)
{
    bool ok = false;
    const auto value = text.trimmed().toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

const QString& FolderListing::trashName()
{
    static const QString name = QStringLiteral("Корзина");
    return name;
}

FolderListing::Options FolderListing::optionsFromQuery(const QString& offset, const QString& limit, const QString& sort,
                                                       const QString& dir)
{
    Options options;
    options.offset = parseInteger(offset, 0);
    options.limit = parseInteger(limit, 100);
    options.sort = (sort == QLatin1String("size") || sort == QLatin1String("time")) ? sort : QStringLiteral("name");
    options.descending = dir == QLatin1String("desc");
    return options;
}

nlohmann::ordered_json FolderListing::build(const QString& folder, const QStringList& segments,
                                            const QString& canonicalRoot, const Options& options)
{
    std::vector<Entry> entries;
    // A listing by name never looks at the modification time, so it is not fetched then and
    // mtimeMs stays 0.
    const bool needStat = options.sort != QLatin1String("name");
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QFileInfo info = it.fileInfo();
        // Only folders and regular files (links followed) are served.
        if (!info.isDir() && !info.isFile())
            continue;
        // Resolving a path costs more than the checks above, so only links go through it.
        if (info.isSymLink() && (!info.exists() || !DavPath::resolvesInside(canonicalRoot, path)))
            continue;
        Entry entry;
        entry.name = name;
        entry.lowerName = name.toLower();
        entry.dir = info.isDir();
        entry.size = entry.dir ? 0 : info.size();
        if (needStat)
            entry.mtimeMs = info.lastModified().toMSecsSinceEpoch();
        entries.push_back(std::move(entry));
    }

    // Folders come first, then files, then the trash folder. A plain file with the trash name
    // ranks as a file.
    const auto rank = [](const Entry& e) {
        if (e.dir && e.name == trashName())
            return 2;
        return e.dir ? 0 : 1;
    };
    // Equal sizes or times fall through to the name. Folders all have size 0, so by size they end
    // up in name order.
    const auto byKey = [&](const Entry& a, const Entry& b) {
        if (options.sort == QLatin1String("size") && a.size != b.size)
            return a.size < b.size;
        if (options.sort == QLatin1String("time") && a.mtimeMs != b.mtimeMs)
            return a.mtimeMs < b.mtimeMs;
        return a.lowerName < b.lowerName;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int ra = rank(a);
        const int rb = rank(b);
        // Rank is settled before the direction is applied, so "desc" turns the order within each
        // group and the trash stays last.
        if (ra != rb)
            return ra < rb;
        // The arguments are swapped instead of negating the result: a negation would call equal
        // entries less than each other, which std::stable_sort does not allow.
        return options.descending ? byKey(b, a) : byKey(a, b);
    });

    const qint64 total = static_cast<qint64>(entries.size());
    // With 250 entries, offset 200 and limit 100, 50 are left, so end is 250. An offset past the
    // end gives an empty page, and a limit of 0 or less takes all the rest.
    const qint64 offset = std::clamp<qint64>(options.offset, 0, total);
    // Compared as the room left, so that a huge limit cannot overflow.
    const qint64 end = options.limit > 0 && options.limit < total - offset ? offset + options.limit : total;

    QString base = QStringLiteral("/");
    // Encoded one by one, so the slashes between segments stay: "Docs" and "a b" give
    // "/Docs/a%20b/".
    for (const auto& segment : segments)
        base += QString::fromLatin1(QUrl::toPercentEncoding(segment)) + '/';

    auto list = nlohmann::ordered_json::array();
    for (qint64 i = offset; i < end; ++i) {
        const auto& e = entries[static_cast<size_t>(i)];
        QString href = base + QString::fromLatin1(QUrl::toPercentEncoding(e.name));
        if (e.dir)
            href += '/';
        list.push_back(
            {{"name", e.name.toStdString()}, {"dir", e.dir}, {"size", e.size}, {"href", href.toStdString()}});
    }
    nlohmann::ordered_json out;
    out["path"] = segments.isEmpty() ? std::string("/") : ("/" + segments.join('/') + "/").toStdString();
    out["entries"] = std::move(list);
    out["offset"] = offset;
    // The number of entries returned, which may be less than the limit asked for.
    out["limit"] = end - offset;
    out["total"] = total;
    return out;
}

} // namespace orbvane
