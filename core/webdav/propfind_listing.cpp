/*
 * Reads the names of a folder once, then renders them in batches on the I/O pool, several at a
 * time, and hands the batches out in the order of the names. The caller calls next() until it
 * gives nothing, each call after the one before has finished. A batch can also record where hashes
 * belong, so that they can be put in after the XML is made.
 */
#include "core/webdav/propfind_listing.h"

#include "core/concurrency/executors.h"
#include "core/webdav/dav_entry_stat.h"
#include "core/webdav/dav_path.h"
#include "core/webdav/propfind_xml.h"

#include <QCoroFuture>
#include <QFile>

#include <unistd.h>

namespace orbvane {
namespace {

// The cast matters: where char is signed, bytes from 0x80 up would be negative and pass as ASCII.
// An ASCII name needs no decoding, which saves renderBatch() two conversions.
bool isAsciiBytes(QByteArrayView text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

QByteArray toBytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs on a worker thread; everything it touches is its own.
PropfindListing::Batch renderBatch(const QString& folder, const QList<QByteArray>& names, const QString& canonicalRoot,
                                   const QByteArray& escapedFolderHref, bool withHashSlots)
{
    PropfindListing::Batch batch;
    // Opened once, so each entry is looked up relative to this descriptor. If it cannot be opened,
    // the batch comes back empty and not as an error.
    const int folderFd = DavEntryStat::openFolder(folder);
    if (folderFd < 0)
        return batch;
    std::string xml;
    xml.reserve(static_cast<size_t>(names.size()) * 384);
    PropfindXml writer;
    for (const QByteArray& raw : names) {
        // A name is handled as Qt reads it, as everywhere else: one that is
        // not valid UTF-8 reads as another name, which is not there.
        const QString name = isAsciiBytes(raw) ? QString() : QFile::decodeName(raw);
        const QByteArray utf8 = name.isNull() ? raw : name.toUtf8();
        // The encoded name is a temporary that lives until the end of this statement, so the
        // pointer to it must not be kept for later.
        const auto stat =
            DavEntryStat::at(folderFd, name.isNull() ? raw.constData() : QFile::encodeName(name).constData());
        // A full path is needed only for links and hash slots, so it is built on demand.
        const auto childPath = [&] {
            return folder + QLatin1Char('/') + (name.isNull() ? QString::fromLatin1(raw) : name);
        };
        if (!stat.servable() || (stat.isLink && !DavPath::resolvesInside(canonicalRoot, childPath())))
            continue;
        const qsizetype hashOffset = writer.appendChild(xml, escapedFolderHref, utf8, stat);
        if (withHashSlots && hashOffset >= 0)
            batch.hashSlots.append({hashOffset, childPath()});
    }
    ::close(folderFd);
    batch.xml = toBytes(xml);
    return batch;
}

} // namespace

// Copies the XML and puts each hash in at its offset; offsets must ascend, as renderBatch()
// appends them. For 100 bytes with slots at 40 and 90 and only the second hash known, bytes 0 to
// 90 are copied, then the hash, then the last 10. Slots without a hash add nothing.
QByteArray PropfindListing::Batch::withHashes(const QStringList& hashes) const
{
    std::string out;
    out.reserve(static_cast<size_t>(xml.size() + hashes.size() * 96));
    qsizetype from = 0;
    for (qsizetype i = 0; i < hashSlots.size() && i < hashes.size(); ++i) {
        const qsizetype offset = hashSlots[i].offset;
        out.append(xml.constData() + from, static_cast<size_t>(offset - from));
        from = offset;
        if (!hashes[i].isEmpty())
            PropfindXml::appendHash(out, hashes[i].toUtf8());
    }
    out.append(xml.constData() + from, static_cast<size_t>(xml.size() - from));
    return toBytes(out);
}

PropfindListing::PropfindListing(Executors& executors, QString folder, QString canonicalRoot,
                                 QByteArray escapedBaseHref, bool withHashSlots)
    : _executors(executors), _folder(std::move(folder)), _canonicalRoot(std::move(canonicalRoot)),
      _escapedBaseHref(std::move(escapedBaseHref)), _withHashSlots(withHashSlots)
{
}

void PropfindListing::startBatches()
{
    while (_pending.size() < size_t(kBatchesAhead) && _nextName < _names.size()) {
        const qsizetype count = std::min(kBatchEntries, _names.size() - _nextName);
        // The task gets its own copies, so it never reads this object from another thread.
        _pending.push_back(_executors.runIo(
            [folder = _folder, names = _names.sliced(_nextName, count), root = _canonicalRoot, base = _escapedBaseHref,
             withSlots = _withHashSlots] { return renderBatch(folder, names, root, base, withSlots); }));
        _nextName += count;
    }
}

QCoro::Task<std::optional<PropfindListing::Batch>> PropfindListing::next()
{
    if (!_listed) {
        // Set before the wait, so the folder is read once even when it turns out empty.
        _listed = true;
        QFuture<QList<QByteArray>> listing =
            _executors.runIo([folder = _folder] { return DavEntryStat::visibleNamesIn(folder); });
        _names = co_await listing;
    }
    startBatches();
    if (_pending.empty())
        co_return std::nullopt;
    QFuture<Batch> batch = _pending.front();
    _pending.pop_front();
    // Refills the place just freed before waiting, so the pool keeps working while the caller
    // handles this batch.
    startBatches();
    co_return co_await batch;
}

} // namespace orbvane
