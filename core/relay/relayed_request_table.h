#pragma once

#include "core/http/http_headers.h"
#include "core/relay/spill_buffer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orbvane {

// One request that came as frames from a relay or over the peer bridge,
// complete and checked: it goes to the local server and nowhere else.
struct RelayedRequest {
    QByteArray method;
    // On the local server: the fixed scheme, host and port with the frame's
    // path and query.
    QUrl url;
    // As the far end sent them; each receiver filters its own way.
    HttpHeaders headers;
    QString prefix;
    std::unique_ptr<SpillBuffer> body;
    // Holds the request's place among the open ones until it is dropped.
    std::shared_ptr<void> place;
};

// What a relay or a bridge peer may make this device hold and send on:
// requests from their head frame until their replay ends, each body, and
// only targets, methods and header fields that stay what they claim to be
// on the local server's wire.
struct RelayedRequestLimits {
    // Requests open at once, from the head frame to the replay's end.
    int maxOpen = 64;
    // One request body. The WebDAV server itself takes bodies as large as
    // its disk; a relayed one is held whole before the replay starts, so it
    // is capped.
    qint64 maxBodyBytes = 16LL * 1024 * 1024 * 1024;
    // The bodies of all requests open at once, those being replayed
    // included: 64 bodies of the size above would fill any disk.
    qint64 maxHeldBytes = 16LL * 1024 * 1024 * 1024;
};

// The requests whose frames are still arriving, keyed by the far end's id.
// Each frame handler answers the error text the far end gets as
// `responseError`, or nothing; a refused request is dropped at once, with
// its body, and the frames that still come for it are ignored.
class RelayedRequestTable {
public:
    enum class HeadVerdict { Accepted, Malformed, Refused };
    struct HeadResult {
        HeadVerdict verdict = HeadVerdict::Accepted;
        QByteArray error;
    };

    explicit RelayedRequestTable(quint16 localPort, RelayedRequestLimits limits = {});

    // Malformed: the payload is no JSON object. Refused: a target that is
    // not origin-form, a method that is not a token, a header field that
    // would break the request's framing, or too many requests open.
    HeadResult onHead(quint32 id, const QByteArray& payload);
    std::optional<QByteArray> onBody(quint32 id, const QByteArray& chunk);
    // The complete request, or nothing for an id not waiting.
    std::optional<RelayedRequest> onEnd(quint32 id);
    void clear();
    // Drops the requests still waiting that got no frame since the last
    // call, with their bodies, and answers their ids: called every so
    // often, it ends a body that stopped arriving within one to two
    // periods.
    std::vector<quint32> dropStalled();

    // Requests open now, those being replayed included.
    int open() const { return _places->open; }
    // Bytes of the bodies of the requests open now.
    qint64 held() const { return _places->heldBytes; }

    // "http://127.0.0.1:<port>" with the target's path and query; nothing
    // for a target that is not origin-form ("/" and not "//") or that would
    // name another host or port.
    static std::optional<QUrl> localUrl(quint16 port, const QString& target);
    static bool isToken(const QByteArray& text);
    // A field value that cannot end its line early or cut the head short.
    static bool isSafeFieldValue(const QByteArray& value);

private:
    // What the open requests hold, shared with each request's place.
    struct Places {
        int open = 0;
        qint64 heldBytes = 0;
    };
    struct Place;
    struct Waiting {
        RelayedRequest request;
        Place* place = nullptr;
        bool touched = true;
    };

    quint16 _localPort;
    RelayedRequestLimits _limits;
    std::map<quint32, Waiting> _waiting;
    std::shared_ptr<Places> _places = std::make_shared<Places>();
};

} // namespace orbvane
