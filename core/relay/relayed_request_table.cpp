/*
 * Assembles relayed HTTP requests from head, body and end frames and lets them reach nothing but a
 * fixed port on 127.0.0.1. A head is checked and opens an entry, body chunks are appended to that
 * entry's buffer, and the end frame moves the finished request out to the caller. A step that
 * fails erases the entry, so later frames for that id find nothing. An accepted request carries a
 * Place that counts it and its bytes in shared totals until the request itself is destroyed, which
 * is why the limits also cover requests already handed out.
 */
#include "core/relay/relayed_request_table.h"

#include "core/util/log_categories.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace orbvane {

namespace {

const QString kLocalHost = QStringLiteral("127.0.0.1");

// A JSON string comes out without its quotes, any other value as its JSON text, so a header value
// of 5 becomes "5".
std::string textOf(const nlohmann::json& value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// A value of the wrong type counts as missing: {"method": 7} gives the fallback.
std::string textOr(const nlohmann::json& object, const char* key, const char* fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

bool hasControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

RelayedRequestTable::HeadResult refused(const char* why)
{
    return {RelayedRequestTable::HeadVerdict::Refused, QByteArray(why)};
}

} // namespace

// One open request's share of what the table holds, given back when the
// request goes, whether dropped while waiting or after its replay.
struct RelayedRequestTable::Place {
    // Shared ownership keeps the totals alive for a request that outlives the table.
    std::shared_ptr<Places> places;
    qint64 bytes = 0;

    explicit Place(std::shared_ptr<Places> shared) : places(std::move(shared)) { ++places->open; }
    ~Place()
    {
        --places->open;
        places->heldBytes -= bytes;
    }
    // A copy would lower the totals a second time when destroyed, without ever having raised them.
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    void hold(qint64 more)
    {
        bytes += more;
        places->heldBytes += more;
    }
};

RelayedRequestTable::RelayedRequestTable(quint16 localPort, RelayedRequestLimits limits)
    : _localPort(localPort), _limits(limits)
{
}

// The target supplies only path and query; scheme, host and port are set apart from it. "/a?b=1"
// gives path "/a" and query "b=1".
std::optional<QUrl> RelayedRequestTable::localUrl(quint16 port, const QString& target)
{
    if (!target.startsWith(QLatin1Char('/')) || target.startsWith(QLatin1String("//")) || hasControl(target))
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(kLocalHost);
    url.setPort(port);
    // Only the first "?" splits: "/a?b?c" has the query "b?c".
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    // In setPath's default DecodedMode the "%" of "%20" would itself be encoded, giving "%2520".
    url.setPath(question < 0 ? target : target.left(question), QUrl::TolerantMode);
    if (question >= 0)
        url.setQuery(target.mid(question + 1), QUrl::TolerantMode);
    if (!url.isValid() || url.host() != kLocalHost || url.port() != port || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

// The explicit empty check is needed because all_of is true for no characters. "GET /x" fails on
// its space.
bool RelayedRequestTable::isToken(const QByteArray& text)
{
    static const QByteArray kSymbols = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kSymbols.contains(c);
    });
}

bool RelayedRequestTable::isSafeFieldValue(const QByteArray& value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

RelayedRequestTable::HeadResult RelayedRequestTable::onHead(quint32 id, const QByteArray& payload)
{
    // A head that repeats an id replaces the request under it.
    _waiting.erase(id);
    // With exceptions turned off, bad JSON gives a discarded value. The erase above has already
    // happened, so even an unreadable head ends the earlier request under this id, and its place
    // is free before maxOpen is compared.
    const auto head = nlohmann::json::parse(payload.cbegin(), payload.cend(), nullptr, false);
    if (head.is_discarded() || !head.is_object())
        return {HeadVerdict::Malformed, QByteArray("Заголовок запроса не читается")};
    if (_places->open >= _limits.maxOpen)
        return refused("Слишком много запросов сразу");
    RelayedRequest request{
        .method = QByteArray::fromStdString(textOr(head, "method", "GET")),
        .url = {},
        .headers = {},
        .prefix = QString::fromStdString(textOr(head, "prefix", "")),
        .body = nullptr,
        .place = nullptr,
    };
    if (!isToken(request.method))
        return refused("Недопустимый метод запроса");
    const auto url = localUrl(_localPort, QString::fromStdString(textOr(head, "path", "/")));
    if (!url) {
        qCWarning(lcRelay) << "refused a relayed request whose target is not on the local server";
        return refused("Недопустимый адрес запроса");
    }
    request.url = *url;
    // The prefix later becomes a header value of the replayed request, so it must pass the same
    // check as one.
    if (!isSafeFieldValue(request.prefix.toUtf8()))
        return refused("Недопустимый заголовок запроса");
    if (const auto fields = head.find("headers"); fields != head.end() && fields->is_object()) {
        for (const auto& [name, value] : fields->items()) {
            const QByteArray key = QByteArray::fromStdString(name);
            const QByteArray text = QByteArray::fromStdString(textOf(value));
            if (!isToken(key) || !isSafeFieldValue(text)) {
                qCWarning(lcRelay) << "refused a relayed request with a malformed header field";
                return refused("Недопустимый заголовок запроса");
            }
            request.headers.add(key, text);
        }
    }
    request.body = std::make_unique<SpillBuffer>();
    // The place is taken only after the last check, so the refusals above leave the totals
    // untouched.
    auto place = std::make_shared<Place>(_places);
    // The request keeps its place as shared_ptr<void>, through which hold() cannot be called. The
    // raw pointer is valid as long as the entry still owns the request.
    Place* raw = place.get();
    request.place = std::move(place);
    _waiting.insert_or_assign(id, Waiting{.request = std::move(request), .place = raw});
    return {};
}

std::optional<QByteArray> RelayedRequestTable::onBody(quint32 id, const QByteArray& chunk)
{
    const auto it = _waiting.find(id);
    if (it == _waiting.end())
        return std::nullopt;
    Waiting& waiting = it->second;
    waiting.touched = true;
    // Reaching the cap exactly is allowed: with a cap of 100 and 90 bytes held, a chunk of 10
    // passes and one of 11 ends the request.
    if (waiting.request.body->size() + chunk.size() > _limits.maxBodyBytes) {
        _waiting.erase(it);
        return QByteArray("Тело запроса слишком большое");
    }
    if (_places->heldBytes + chunk.size() > _limits.maxHeldBytes) {
        qCWarning(lcRelay) << "dropped a relayed request: the bodies held at once reached their cap";
        _waiting.erase(it);
        return QByteArray("Слишком много данных в ожидании, повторите позже");
    }
    try {
        // Append comes first, so if it throws, the totals have not counted the chunk; erasing the
        // entry then gives back what was counted before.
        waiting.request.body->append(chunk);
        waiting.place->hold(chunk.size());
    } catch (const std::exception& error) {
        _waiting.erase(it);
        return QByteArray(error.what());
    }
    return std::nullopt;
}

std::optional<RelayedRequest> RelayedRequestTable::onEnd(quint32 id)
{
    const auto it = _waiting.find(id);
    if (it == _waiting.end())
        return std::nullopt;
    // The place moves along with the request, so its count and bytes stay in the totals until the
    // caller lets the request go.
    RelayedRequest request = std::move(it->second.request);
    _waiting.erase(it);
    return request;
}

void RelayedRequestTable::clear()
{
    _waiting.clear();
}

std::vector<quint32> RelayedRequestTable::dropStalled()
{
    std::vector<quint32> dropped;
    for (auto it = _waiting.begin(); it != _waiting.end();) {
        // Reads the mark and clears it in one step. A new entry starts marked, so it survives the
        // first pass and goes at the second unless a body frame came in between.
        if (std::exchange(it->second.touched, false)) {
            ++it;
            continue;
        }
        dropped.push_back(it->first);
        it = _waiting.erase(it);
    }
    return dropped;
}

} // namespace orbvane
