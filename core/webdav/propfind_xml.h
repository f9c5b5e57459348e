#pragma once

#include "core/webdav/dav_entry_stat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <string>

namespace orbvane {

// Writes the <D:response> elements of a PROPFIND answer straight in UTF-8:
// a listing writes one per entry, and building each through QString (or
// many small QByteArray appends) cost more than reading the folder. One
// object per thread: it remembers the last date it formatted, since the
// entries of a folder often share one.
class PropfindXml {
public:
    // Appends one response. `escapedHref` is XML-escaped already; `hash`
    // (hex) is added to a file when not empty. Returns the offset in `out`
    // where a content hash of this file belongs (see appendHash), -1 for a
    // folder.
    qsizetype appendResponse(std::string& out, QByteArrayView escapedHref, QByteArrayView displayName,
                             const DavEntryStat& stat, QByteArrayView hash = {});
    // The same for an entry of a folder: its href is the folder's
    // (XML-escaped) followed by the percent-encoded name.
    qsizetype appendChild(std::string& out, QByteArrayView escapedFolderHref, QByteArrayView name,
                          const DavEntryStat& stat);

    // The content-hash element, as appendResponse writes it.
    static void appendHash(std::string& out, QByteArrayView hash);
    // `text` with &, <, > and " escaped.
    static void appendEscaped(std::string& out, QByteArrayView text);
    static QByteArray escaped(const QString& text);
    // `text` with every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as
    // %XX, as QByteArray::toPercentEncoding writes it.
    static void appendPercentEncoded(std::string& out, QByteArrayView text);

private:
    qsizetype appendProperties(std::string& out, QByteArrayView displayName, const DavEntryStat& stat,
                               QByteArrayView hash);

    qint64 _dateSecs = -1;
    QByteArray _date;
};

} // namespace orbvane
