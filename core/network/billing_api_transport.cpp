/*
 * Sends the account client's requests to one of two bases and hands the JSON back to the caller.
 * GETs go through a table of running requests keyed by path, so equal ones share one exchange; it
 * is either a race of both bases or a sequential try. Requests with other methods go straight to
 * the sequential try. Each exchange ends in attempt(), which applies the time limit and sorts
 * failures, and whichever route gets an answer records the winning base in the shared state.
 * Decoding comes last, separately for each caller.
 */
#include "core/network/billing_api_transport.h"

#include "core/diagnostics/error_reporter.h"
#include "core/net/http_client.h"
#include "core/network/billing_api_decoding.h"
#include "core/network/billing_api_exception.h"
#include "core/util/async_gate.h"
#include "core/util/log_categories.h"

#include <QHash>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <optional>
#include <stop_token>

namespace orbvane {

// A GET that callers of the same path share while it runs.
struct InFlightGet {
    // Opened once, after either answer or failure has been set; waiters read those two only after
    // it.
    AsyncGate done;
    std::optional<HttpClientResponse> answer;
    std::exception_ptr failure;
};

// Lives as long as the transport or the last request in flight.
struct BillingApiTransportState {
    // A reference: the shared state keeps itself alive for running requests, but not the client.
    HttpClient& http;
    BillingApiOptions options;
    // The base that gave the last HTTP answer.
    QString base;
    bool baseKnown = false;
    // Holds only running GETs; runGet takes its entry out when it finishes, so nothing is cached.
    QHash<QString, std::shared_ptr<InFlightGet>> inFlightGets;
};

namespace {

using State = BillingApiTransportState;
using Kind = HttpClientError::Kind;

// The user's text for a failure of the network, or none for any other
// failure of the HTTP client. Nothing but the client's own shutdown cancels
// a request, so a cancelled one is not a dropped connection.
std::optional<BillingApiException> networkFailure(const HttpClientError& error)
{
    // The kinds mapped here let sendInTurn go on to the other base. A kind left to the default
    // stays an HttpClientError in attempt and ends the sequential try.
    switch (error.kind()) {
    case Kind::HostNotFound:
    case Kind::ConnectionRefused:
    case Kind::Network:
        return BillingApiException(BillingFailure::noNetwork, {error.message()});
    case Kind::Tls:
        return BillingApiException(BillingFailure::tls, {error.message()});
    case Kind::ConnectionClosed:
    case Kind::Redirect:
    case Kind::BodyTooLarge:
        return BillingApiException(BillingFailure::connectionDropped, {error.message()});
    case Kind::Timeout:
        return BillingApiException(BillingFailure::timeout, {});
    default:
        return std::nullopt;
    }
}

// Any failure of a raced request as the user sees it.
BillingApiException raceFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BillingApiException& error) {
        return error;
    } catch (const HttpClientError& error) {
        // attempt has already converted the network kinds, so what arrives here normally takes the
        // networkFault fallback.
        return networkFailure(error).value_or(BillingApiException(BillingFailure::networkFault, {error.message()}));
    } catch (const std::exception& error) {
        return BillingApiException(BillingFailure::networkFault, {QString::fromUtf8(error.what())});
    }
}

HttpClientRequest makeRequest(const QByteArray& method, const std::optional<nlohmann::ordered_json>& body = {})
{
    HttpClientRequest request;
    request.method = method;
    // Qt's HTTP stack names the system's languages unless told otherwise;
    // this client sends the server no language.
    request.headers.set("Accept-Language", "*");
    // GET and DELETE pass no body and so get no Content-Type either.
    if (body) {
        request.body = QByteArray::fromStdString(body->dump());
        request.headers.set("Content-Type", method == "POST" ? "application/json" : "text/plain; charset=utf-8");
    }
    return request;
}

// One request to one base, bounded as a whole by the time limit. Touches
// nothing but its arguments once it waits: it may outlive the transport.
QCoro::Task<HttpClientResponse> attempt(HttpClient& http, HttpClientRequest request, QString base, QString path,
                                        std::chrono::milliseconds limit)
{
    request.url = QUrl(base + path);
    request.timeout = limit;
    std::stop_source stop;
    request.cancel = stop.get_token();
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    // The timer is declared after the flag and the stop source it captures, so it is destroyed
    // first and cannot fire into dead variables.
    QObject::connect(&timer, &QTimer::timeout, [&timedOut, &stop] {
        timedOut = true;
        stop.request_stop();
    });
    timer.start(limit);
    try {
        auto sent = http.send(std::move(request));
        co_return co_await std::move(sent);
    } catch (const HttpClientError& error) {
        qCDebug(lcNet, "account API: %s", error.what());
        // Checked before the error's kind, because stopping the request through the token surfaces
        // as a cancellation, which networkFailure does not map.
        if (timedOut)
            throw BillingApiException(BillingFailure::timeout, {});
        if (auto failure = networkFailure(error))
            throw *failure;
        throw;
    }
}

// Both bases at once until the first HTTP answer.
struct Race {
    AsyncGate settled;
    // Counts legs that have not failed; an answering leg does not lower it. It reaches 0 only when
    // both legs fail.
    int outstanding = 2;
    std::optional<HttpClientResponse> answer;
    QString winner;
    std::exception_ptr lastFailure;
};

// Catches everything, since it runs detached and the race is the only way its outcome reaches
// sendRaced.
QCoro::Task<void> runLeg(std::shared_ptr<Race> race, QString base, QCoro::Task<HttpClientResponse> leg)
{
    try {
        HttpClientResponse answer = co_await std::move(leg);
        // A second answer is dropped, so the winner and its answer always belong together.
        if (!race->answer) {
            race->answer = std::move(answer);
            race->winner = base;
            race->settled.open();
        }
    } catch (...) {
        // Only the failure that ends last is kept. If one base refuses (2 to 1) and the other then
        // times out (1 to 0), the caller gets the timeout.
        if (--race->outstanding == 0 && !race->answer) {
            race->lastFailure = std::current_exception();
            race->settled.open();
        }
    }
}

// Each leg gets its own copy of the request and holds the race, not the transport's state, so the
// loser can finish after both are gone.
QCoro::Task<HttpClientResponse> sendRaced(std::shared_ptr<State> state, HttpClientRequest request, QString path)
{
    auto race = std::make_shared<Race>();
    // The slower leg runs on unobserved once the race is settled.
    for (const QString& base : {state->options.accountBase, state->options.relayBase})
        ErrorReporter::runDetached(
            runLeg(race, base, attempt(state->http, request, base, path, state->options.timeout)));
    auto settled = race->settled.wait();
    co_await std::move(settled);
    if (!race->answer)
        throw raceFailure(race->lastFailure);
    // Recorded here rather than in the leg, so a late loser cannot change the base.
    state->base = race->winner;
    state->baseKnown = true;
    co_return *race->answer;
}

QCoro::Task<HttpClientResponse> sendInTurn(std::shared_ptr<State> state, HttpClientRequest request, QString path)
{
    const BillingApiOptions& options = state->options;
    // Fixed before the first wait: another request may change state->base meanwhile without
    // altering this order. Before any answer the base is the account one, so that goes first.
    const QStringList order = state->base == options.accountBase ? QStringList{options.accountBase, options.relayBase}
                                                                 : QStringList{options.relayBase, options.accountBase};
    std::optional<BillingApiException> last;
    for (const QString& base : order) {
        try {
            // Each base gets the full time limit, so a call that times out on the first can take
            // about twice options.timeout.
            auto sent = attempt(state->http, request, base, path, options.timeout);
            HttpClientResponse answer = co_await std::move(sent);
            state->base = base;
            state->baseKnown = true;
            co_return answer;
        } catch (const BillingApiException& failure) {
            // Only BillingApiException moves on to the next base; any other exception leaves the
            // loop and the function.
            last = failure;
        }
    }
    throw *last;
}

QCoro::Task<void> runGet(std::shared_ptr<State> state, std::shared_ptr<InFlightGet> pending, QString path)
{
    try {
        auto sent =
            state->baseKnown ? sendInTurn(state, makeRequest("GET"), path) : sendRaced(state, makeRequest("GET"), path);
        pending->answer = co_await std::move(sent);
    } catch (...) {
        pending->failure = std::current_exception();
    }
    // Removed before the gate opens, so a waiter that asks for the same path again on resuming
    // starts a new request instead of joining this finished one.
    if (state->inFlightGets.value(path) == pending)
        state->inFlightGets.remove(path);
    pending->done.open();
}

QCoro::Task<HttpClientResponse> sendGet(std::shared_ptr<State> state, QString path)
{
    std::shared_ptr<InFlightGet> pending = state->inFlightGets.value(path);
    if (!pending) {
        pending = std::make_shared<InFlightGet>();
        // Inserted before runGet starts, so its removal finds the entry even if it finishes
        // without suspending.
        state->inFlightGets.insert(path, pending);
        ErrorReporter::runDetached(runGet(state, pending, path));
    }
    auto done = pending->done.wait();
    co_await std::move(done);
    // Every waiter rethrows the same stored exception, so one failed exchange fails all callers
    // that shared it.
    if (pending->failure)
        std::rethrow_exception(pending->failure);
    // Every caller gets its own copy: QCoro moves from a non-const lvalue
    // handed to co_return.
    const HttpClientResponse answer = *pending->answer;
    co_return answer;
}

} // namespace

BillingApiTransport::BillingApiTransport(HttpClient& http, BillingApiOptions options)
    : _state(std::make_shared<State>(State{http, options, options.accountBase, false, {}}))
{
}

BillingApiTransport::~BillingApiTransport() = default;

QCoro::Task<nlohmann::ordered_json> BillingApiTransport::get(QString path)
{
    auto answered = sendGet(_state, std::move(path));
    const HttpClientResponse answer = co_await std::move(answered);
    // Runs after the base was recorded, so an answer that fails to decode neither tries the other
    // base nor changes the remembered one.
    co_return decodeObject(answer);
}

QCoro::Task<nlohmann::ordered_json> BillingApiTransport::getList(QString path)
{
    // Shares the raw response with get() for an equal path; only the decoding differs.
    auto answered = sendGet(_state, std::move(path));
    const HttpClientResponse answer = co_await std::move(answered);
    co_return decodeList(answer);
}

QCoro::Task<nlohmann::ordered_json> BillingApiTransport::post(QString path, nlohmann::ordered_json body)
{
    auto answered = sendInTurn(_state, makeRequest("POST", body), std::move(path));
    const HttpClientResponse answer = co_await std::move(answered);
    co_return decodeObject(answer);
}

QCoro::Task<nlohmann::ordered_json> BillingApiTransport::put(QString path, nlohmann::ordered_json body)
{
    auto answered = sendInTurn(_state, makeRequest("PUT", body), std::move(path));
    const HttpClientResponse answer = co_await std::move(answered);
    co_return decodeObject(answer);
}

QCoro::Task<nlohmann::ordered_json> BillingApiTransport::patch(QString path, nlohmann::ordered_json body)
{
    auto answered = sendInTurn(_state, makeRequest("PATCH", body), std::move(path));
    const HttpClientResponse answer = co_await std::move(answered);
    co_return decodeObject(answer);
}

QCoro::Task<void> BillingApiTransport::remove(QString path)
{
    auto answered = sendInTurn(_state, makeRequest("DELETE"), std::move(path));
    const HttpClientResponse answer = co_await std::move(answered);
    checkDeleted(answer);
}

QString BillingApiTransport::base() const
{
    return _state->base;
}

bool BillingApiTransport::baseKnown() const
{
    return _state->baseKnown;
}

} // namespace orbvane
