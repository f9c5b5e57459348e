/*
 * Appends each response as plain text to one string the caller owns. Both entry points write the
 * opening tags and the href, then pass on to appendProperties, which closes the href and writes
 * the properties and closing tags, so neither half is well-formed XML alone. Nothing here clears
 * the string: returned offsets count from its very start, earlier responses included. The
 * formatted date carries over from one call to the next.
 */
#include "core/webdav/propfind_xml.h"

#include "core/http/http_date.h"
#include "core/webdav/content_types.h"
#include "core/webdav/dav_path.h"

#include <charconv>

namespace orbvane {
namespace {

void append(std::string& out, QByteArrayView text)
{
    out.append(text.data(), static_cast<size_t>(text.size()));
}

} // namespace

qsizetype PropfindXml::appendResponse(std::string& out, QByteArrayView escapedHref, QByteArrayView displayName,
                                      const DavEntryStat& stat, QByteArrayView hash)
{
    out += "<D:response><D:href>";
    append(out, escapedHref);
    return appendProperties(out, displayName, stat, hash);
}

// The raw name is used twice: percent-encoded in the href, where no character special to XML can
// survive, and XML-escaped as the display name. A folder "a b" under "/dav/" gets the href
// "/dav/a%20b/".
qsizetype PropfindXml::appendChild(std::string& out, QByteArrayView escapedFolderHref, QByteArrayView name,
                                   const DavEntryStat& stat)
{
    out += "<D:response><D:href>";
    append(out, escapedFolderHref);
    appendPercentEncoded(out, name);
    if (stat.isDir)
        out += '/';
    return appendProperties(out, name, stat, {});
}

qsizetype PropfindXml::appendProperties(std::string& out, QByteArrayView displayName, const DavEntryStat& stat,
                                        QByteArrayView hash)
{
    if (stat.mtimeSecs != _dateSecs) {
        _dateSecs = stat.mtimeSecs;
        _date = httpDateFromEpoch(stat.mtimeSecs);
    }
    out += "</D:href><D:propstat><D:prop>";
    // Control characters cannot appear in XML 1.0 at all: such a name
    // would make the whole answer unreadable, so it goes without a display
    // name (the href, percent-encoded, still names it).
    if (!DavPath::hasControlCharacter(displayName)) {
        out += "<D:displayname>";
        appendEscaped(out, displayName);
        out += "</D:displayname>";
    }
    out += "<D:getlastmodified>";
    append(out, _date);
    out += "</D:getlastmodified>";
    qsizetype hashOffset = -1;
    if (stat.isDir) {
        out += "<D:resourcetype><D:collection/></D:resourcetype>";
    } else {
        // A 64-bit integer needs at most 20 characters. to_chars adds no terminator, so the length
        // comes from written.ptr.
        char size[24];
        const auto written = std::to_chars(size, size + sizeof size, stat.size);
        out += "<D:resourcetype/><D:getcontentlength>";
        out.append(size, written.ptr);
        out += "</D:getcontentlength><D:getcontenttype>";
        append(out, contentTypeForUtf8Name(displayName));
        out += "</D:getcontenttype>";
        // Taken before the hash is written, so the offset is the same with or without one.
        // Inserting text here later shifts every greater offset in the same string.
        hashOffset = static_cast<qsizetype>(out.size());
        if (!hash.isEmpty())
            appendHash(out, hash);
    }
    out += "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    return hashOffset;
}

void PropfindXml::appendHash(std::string& out, QByteArrayView hash)
{
    out += "<n:contenthash>";
    append(out, hash);
    out += "</n:contenthash>";
}

void PropfindXml::appendEscaped(std::string& out, QByteArrayView text)
{
    // Start of the run not copied yet; plain runs go out in one piece. For "a&b" the loop copies
    // "a" at i = 1, adds the entity and moves this to 2, leaving "b" for the last append.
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
            // Continues the for loop, not the switch: a plain byte only lengthens the run.
            continue;
        }
        append(out, text.sliced(plainFrom, i - plainFrom));
        out += entity;
        plainFrom = i + 1;
    }
    append(out, text.sliced(plainFrom));
}

QByteArray PropfindXml::escaped(const QString& text)
{
    std::string out;
    appendEscaped(out, text.toUtf8());
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

void PropfindXml::appendPercentEncoded(std::string& out, QByteArrayView text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        // char may be signed, and a negative value would index outside hex. As unsigned, 0xC3
        // splits into 12 and 3 and gives "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
}

} // namespace orbvane
