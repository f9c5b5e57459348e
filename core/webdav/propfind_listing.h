#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace orbvane {

class Executors;

// The children of one folder as PROPFIND <D:response> elements. The folder
// is read and its entries stat'ed on the I/O pool, a batch of entries per
// job and several jobs at once; the batches come back in listing order, so
// the answer streams out while later ones are still being read, and memory
// holds only the batches in flight. Names beginning with "." are left out,
// and links whose target is missing or lies outside the root.
class PropfindListing {
public:
    // Where the content hash of one file belongs in a batch's XML.
    struct HashSlot {
        qsizetype offset = 0;
        QString path;
    };
    struct Batch {
        QByteArray xml;
        QList<HashSlot> hashSlots; // filled when asked for
        // The XML with each non-empty hash (in slot order) in its place.
        QByteArray withHashes(const QStringList& hashes) const;
    };

    // `escapedBaseHref` is the folder's own href, XML-escaped, ending in "/".
    PropfindListing(Executors& executors, QString folder, QString canonicalRoot, QByteArray escapedBaseHref,
                    bool withHashSlots);

    // The next batch; none once every entry is out.
    QCoro::Task<std::optional<Batch>> next();

    static constexpr qsizetype kBatchEntries = 1024;
    static constexpr qsizetype kBatchesAhead = 4;

private:
    void startBatches();

    Executors& _executors;
    QString _folder;
    QString _canonicalRoot;
    QByteArray _escapedBaseHref;
    bool _withHashSlots;
    bool _listed = false;
    QList<QByteArray> _names;
    qsizetype _nextName = 0;
    std::deque<QFuture<Batch>> _pending;
};

} // namespace orbvane
