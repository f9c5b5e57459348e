#pragma once

#include "core/webdav/dav_entry_stat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace orbvane {

// Writes the <D:response> elements of a PROPFIND answer straight in UTF-8:
// a listing writes one per entry, and building each through QString cost
// more than reading the folder. One object per thread: it remembers the
// last date it formatted, since the entries of a folder often share one.
class PropfindXml {
public:
    // Appends one response. `escapedHref` is XML-escaped already; `hash`
    // (hex) is added to a file when not empty. Returns the offset in `out`
    // where a content hash of this file belongs (see insertHash), -1 for a
    // folder.
    qsizetype appendResponse(QByteArray& out, QByteArrayView escapedHref, QByteArrayView displayName,
                             const DavEntryStat& stat, QByteArrayView hash = {});
    // The content-hash element, as appendResponse writes it.
    static void appendHash(QByteArray& out, QByteArrayView hash);
    // `text` with &, <, > and " escaped.
    static void appendEscaped(QByteArray& out, QByteArrayView text);
    static QByteArray escaped(const QString& text);

private:
    qint64 _dateSecs = -1;
    QByteArray _date;
};

} // namespace orbvane
