/*
 * Drives an incremental XML reader as bytes arrive, collects one Response for each response
 * element, and at the end turns them into sorted entries. feed() may be called many times and
 * finish() once after it; nothing is handed out before the document has closed, so a truncated
 * answer never passes for a short folder. Elements are matched by local name, whatever prefix the
 * server uses. Within a response, _depth counts the containers and _fieldDepth the elements inside
 * a property being read, and an event moves at most one of them.
 */
#include "core/webdav/propfind_answer.h"

#include "core/webdav/webdav_dav_client.h"
#include "core/webdav/webdav_exception.h"

#include <algorithm>
#include <set>

namespace orbvane {
namespace {

QString malformedText()
{
    return QStringLiteral("Неверный ответ сервера (не WebDAV?)");
}

// A name a listing may hand to a caller that joins it to a local folder.
bool isSafeName(const QString& name)
{
    // Both kinds of slash are refused whatever the platform, and so is a NUL, which would cut a C
    // path short.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString encodeComponent(const QString& name)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(name, "!*'()"));
}

// The path is split while still encoded, so an encoded slash stays inside its segment: "/a%2Fb/c"
// gives "a/b" and "c", and isSafeName() can then refuse the first. Skipping empty parts gives
// "/dir" and "/dir/" the same depth.
QStringList decodedSegments(const QUrl& url)
{
    QStringList segments;
    const auto raw = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const auto& piece : raw) {
        segments << QUrl::fromPercentEncoding(piece.toUtf8());
    }
    return segments;
}

bool isLowerHex64(const QString& text)
{
    if (text.size() != 64) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

QList<WebDavEntry> entriesOf(const std::vector<PropfindAnswer::Response>& responses, const QUrl& url)
{
    QString base = url.toString(QUrl::FullyEncoded);
    if (!base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    std::vector<std::pair<QStringList, const PropfindAnswer::Response*>> located;
    for (const auto& parsed : responses) {
        if (parsed.href.isEmpty()) {
            continue;
        }
        // An href may be a full address or just a path; resolving both against the request URL
        // makes their depths comparable.
        located.emplace_back(decodedSegments(url.resolved(QUrl(parsed.href))), &parsed);
    }
    QList<WebDavEntry> entries;
    if (located.empty()) {
        return entries;
    }
    // The folder itself is told by having the shortest path, not by matching the URL, so a
    // different spelling of it does no harm. For /dav/, /dav/a and /dav/b/ the depths are 1, 2 and
    // 2, and the first is skipped. This counts on the folder's own response being in the answer.
    const auto folderDepth = std::min_element(located.begin(), located.end(), [](const auto& a, const auto& b) {
                                 return a.first.size() < b.first.size();
                             })->first.size();
    std::set<QString> seen;
    for (const auto& [segments, parsed] : located) {
        if (segments.size() <= folderDepth) {
            continue;
        }
        const QString segment = segments.last();
        // The insert stands last, so only names that passed the other checks are remembered. Of
        // two responses with the same segment the first wins.
        if (segment.isEmpty() || segment.startsWith(QLatin1Char('.')) || !isSafeName(segment) ||
            !seen.insert(segment).second) {
            continue;
        }
        WebDavEntry entry;
        // The display name is free text from the server, so it has to pass the same check as the
        // segment or give way to it.
        entry.name = parsed->displayName.isEmpty() ? segment : parsed->displayName;
        if (!isSafeName(entry.name)) {
            entry.name = segment;
        }
        entry.isDir = parsed->isDir;
        // Built from the request URL and the segment, not copied from the server's href, so an
        // entry stays below the folder asked for even when its display name differs.
        entry.href = base + encodeComponent(segment) + (entry.isDir ? QStringLiteral("/") : QString());
        bool isNumber = false;
        const qint64 size = parsed->contentLength.toLongLong(&isNumber);
        // A missing or unreadable length leaves the entry's default size.
        if (isNumber) {
            entry.size = size;
        }
        entry.modified = WebDavDavClient::parseHttpDate(parsed->lastModified);
        if (isLowerHex64(parsed->contentHash)) {
            entry.sha256 = parsed->contentHash;
        }
        entries << entry;
    }
    std::stable_sort(entries.begin(), entries.end(), [](const WebDavEntry& a, const WebDavEntry& b) {
        if (a.isDir != b.isDir) {
            return a.isDir;
        }
        return a.name.toLower() < b.name.toLower();
    });
    return entries;
}

} // namespace

PropfindAnswer::PropfindAnswer(QUrl url, PropfindAnswerLimits limits) : _url(std::move(url)), _limits(limits) {}

void PropfindAnswer::feed(QByteArrayView piece)
{
    // Counted before parsing, so the piece that crosses the limit never reaches the reader.
    _bytes += piece.size();
    if (_bytes > _limits.maxBytes) {
        throw WebDavException(QStringLiteral("Список папки больше %1 МиБ, такой ответ не читается")
                                  .arg(_limits.maxBytes / (1024 * 1024)));
    }
    _xml.addData(piece.toByteArray());
    readAvailable();
    // The reader holds a declaration whole before it tells of it: what
    // comes ahead of the first element is kept to the size a prolog needs.
    if (!_rootSeen && _bytes > kMaxPrologBytes) {
        throw WebDavException(malformedText());
    }
}

QList<WebDavEntry> PropfindAnswer::finish()
{
    readAvailable();
    // Only the end of the document sets this, so an answer that is empty or stops midway is
    // refused here.
    if (!_ended) {
        throw WebDavException(malformedText());
    }
    return entriesOf(_responses, _url);
}

void PropfindAnswer::readAvailable()
{
    while (!_ended) {
        switch (_xml.readNext()) {
        case QXmlStreamReader::Invalid:
            // The reader reports this when it has used up the data so far. It is no fault yet:
            // after more addData() it carries on from the same place.
            if (_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                return;
            }
            throw WebDavException(malformedText());
        case QXmlStreamReader::DTD:
            throw WebDavException(QStringLiteral("Ответ сервера отклонён: в нём объявлен тип документа (DTD)"));
        // The predefined entities such as &amp; arrive as plain characters; one reported here is
        // undeclared and has no text to give.
        case QXmlStreamReader::EntityReference:
            throw WebDavException(malformedText());
        case QXmlStreamReader::StartElement:
            onStart();
            break;
        case QXmlStreamReader::EndElement:
            onEnd();
            break;
        case QXmlStreamReader::Characters:
            onText();
            break;
        case QXmlStreamReader::EndDocument:
            _ended = true;
            break;
        default:
            break;
        }
    }
}

void PropfindAnswer::onStart()
{
    _rootSeen = true;
    const auto name = _xml.name();
    if (!_inResponse) {
        if (name == QLatin1String("response")) {
            _inResponse = true;
            // The response element counts as the first open one, so _depth gets back to 0 exactly
            // at its own end tag.
            _depth = 1;
            _hrefSeen = false;
            _current = {};
        }
        return;
    }
    if (_field != Field::none) {
        // The text of a property takes that of elements inside it too.
        ++_fieldDepth;
        return;
    }
    // A property element is not added to _depth, because its end tag is taken by the _field branch
    // of onEnd(). With propstat and prop open _depth is 3; getcontentlength leaves it at 3, and
    // the three end tags after it bring it to 0.
    _fieldDepth = 0;
    _text.clear();
    // Only the first href names the resource. A later one, perhaps nested in another property, is
    // counted as a container and its text ignored.
    if (name == QLatin1String("href") && !_hrefSeen) {
        _hrefSeen = true;
        _field = Field::href;
    } else if (name == QLatin1String("displayname")) {
        _field = Field::displayName;
    } else if (name == QLatin1String("getcontentlength")) {
        _field = Field::contentLength;
    } else if (name == QLatin1String("getlastmodified")) {
        _field = Field::lastModified;
    } else if (name == QLatin1String("contenthash")) {
        _field = Field::contentHash;
    } else {
        if (name == QLatin1String("collection")) {
            _current.isDir = true;
        }
        ++_depth;
    }
}

void PropfindAnswer::onEnd()
{
    if (!_inResponse) {
        return;
    }
    if (_field != Field::none) {
        if (_fieldDepth > 0) {
            --_fieldDepth;
        } else {
            storeField();
        }
        return;
    }
    if (--_depth == 0) {
        endResponse();
    }
}

void PropfindAnswer::onText()
{
    if (_field == Field::none) {
        return;
    }
    // The text of one property may come in several events, so the limit is held against the sum,
    // and before anything is appended.
    if (_text.size() + _xml.text().size() > _limits.maxTextChars) {
        throw WebDavException(malformedText());
    }
    _text += _xml.text();
}

void PropfindAnswer::storeField()
{
    // Clearing _field here sends the next event back to the container level.
    switch (std::exchange(_field, Field::none)) {
    case Field::href:
        _current.href = _text.trimmed();
        break;
    case Field::displayName:
        _current.displayName = _text.trimmed();
        break;
    case Field::contentLength:
        _current.contentLength = _text.trimmed();
        break;
    case Field::lastModified:
        _current.lastModified = _text;
        break;
    case Field::contentHash:
        // Lowered so that a hash sent in capitals still passes isLowerHex64().
        _current.contentHash = _text.trimmed().toLower();
        break;
    case Field::none:
        break;
    }
    _text.clear();
}

// The limit is checked before the response is stored: with maxEntries at 100000, 100001 responses
// fit and the next one throws.
void PropfindAnswer::endResponse()
{
    _inResponse = false;
    // The folder itself comes as one response more than its entries.
    if (static_cast<qint64>(_responses.size()) >= static_cast<qint64>(_limits.maxEntries) + 1) {
        throw WebDavException(
            QStringLiteral("В папке больше %1 элементов, такой список не читается").arg(_limits.maxEntries));
    }
    _responses.push_back(std::move(_current));
    _current = {};
}

} // namespace orbvane
