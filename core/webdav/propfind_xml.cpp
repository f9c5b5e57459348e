#include "core/webdav/propfind_xml.h"

#include "core/http/http_date.h"
#include "core/webdav/content_types.h"

#include <charconv>

namespace orbvane {

qsizetype PropfindXml::appendResponse(QByteArray& out, QByteArrayView escapedHref, QByteArrayView displayName,
                                      const DavEntryStat& stat, QByteArrayView hash)
{
    if (stat.mtimeSecs != _dateSecs) {
        _dateSecs = stat.mtimeSecs;
        _date = httpDateFromEpoch(stat.mtimeSecs);
    }
    out += "<D:response><D:href>";
    out += escapedHref;
    out += "</D:href><D:propstat><D:prop><D:displayname>";
    appendEscaped(out, displayName);
    out += "</D:displayname><D:getlastmodified>";
    out += _date;
    out += "</D:getlastmodified>";
    qsizetype hashOffset = -1;
    if (stat.isDir) {
        out += "<D:resourcetype><D:collection/></D:resourcetype>";
    } else {
        char size[24];
        const auto written = std::to_chars(size, size + sizeof size, stat.size);
        out += "<D:resourcetype/><D:getcontentlength>";
        out += QByteArrayView(size, written.ptr - size);
        out += "</D:getcontentlength><D:getcontenttype>";
        out += contentTypeForUtf8Name(displayName);
        out += "</D:getcontenttype>";
        hashOffset = out.size();
        if (!hash.isEmpty())
            appendHash(out, hash);
    }
    out += "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    return hashOffset;
}

void PropfindXml::appendHash(QByteArray& out, QByteArrayView hash)
{
    out += "<n:contenthash>";
    out += hash;
    out += "</n:contenthash>";
}

void PropfindXml::appendEscaped(QByteArray& out, QByteArrayView text)
{
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            continue;
        }
        out += text.sliced(plainFrom, i - plainFrom);
        out += entity;
        plainFrom = i + 1;
    }
    out += text.sliced(plainFrom);
}

QByteArray PropfindXml::escaped(const QString& text)
{
    QByteArray out;
    appendEscaped(out, text.toUtf8());
    return out;
}

} // namespace orbvane
