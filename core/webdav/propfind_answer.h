#pragma once

#include "core/webdav/webdav_entry.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrl>
#include <QXmlStreamReader>

#include <vector>

namespace orbvane {

// What one PROPFIND answer may bring before it is refused. A folder of our
// own server takes some 450 bytes an entry, so the bytes allow the entries
// with room to spare; a text of one property is a path or a name at most.
struct PropfindAnswerLimits {
    qint64 maxBytes = 64LL * 1024 * 1024;
    int maxEntries = 100'000;
    qsizetype maxTextChars = 64 * 1024;
};

// Reads a multistatus answer piece by piece as it arrives, so a listing is
// never held whole nor parsed in one go, and turns it into the entries of
// the folder listed. An answer with a document type declaration is refused
// before any entity of it is expanded (no listing needs one), as is one
// that runs past its limits; feed() and finish() then throw
// WebDavException with a text that says why.
class PropfindAnswer {
public:
    explicit PropfindAnswer(QUrl url, PropfindAnswerLimits limits = {});

    void feed(QByteArrayView piece);
    // The entries after the last piece: files and folders directly in the
    // folder listed, folders first, by name. Throws when the answer is cut
    // short or is no XML.
    QList<WebDavEntry> finish();

    static constexpr qint64 kMaxPrologBytes = 64 * 1024;

    // One <response>, as read.
    struct Response {
        QString href;
        bool isDir = false;
        QString displayName;
        QString contentLength;
        QString lastModified;
        QString contentHash;
    };

private:
    enum class Field { none, href, displayName, contentLength, lastModified, contentHash };

    void readAvailable();
    void onStart();
    void onEnd();
    void onText();
    void endResponse();
    void storeField();

    QUrl _url;
    PropfindAnswerLimits _limits;
    QXmlStreamReader _xml;
    qint64 _bytes = 0;
    bool _rootSeen = false;
    bool _ended = false;
    std::vector<Response> _responses;
    // Inside a <response>: its elements still open, the property whose
    // text is being read and the elements open inside that property.
    bool _inResponse = false;
    int _depth = 0;
    bool _hrefSeen = false;
    Response _current;
    Field _field = Field::none;
    int _fieldDepth = 0;
    QString _text;
};

} // namespace orbvane
