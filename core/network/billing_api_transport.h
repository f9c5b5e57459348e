#pragma once

#include "core/network/billing_api_options.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>

namespace orbvane {

class HttpClient;
struct BillingApiTransportState;

// How every request of the account client travels: which of the two bases
// it goes to, the time limit, identical GETs shared, and the answer read.
//
// Until the first HTTP answer of the run, a GET goes to both bases at once
// and the first answer of any status wins; from then on every request goes
// to the base that answered last, then to the other one when that fails at
// the network level (never on an HTTP error status). POST, PUT, PATCH and
// DELETE always take that sequential route. GETs of the same path (query
// included) issued while one is running share its answer.
//
// Network failures become BillingApiException without a status: "Нет сети: "
// (no route, refused), "TLS не установлен: ", "Обрыв связи: " (the
// connection dropped) and "Сервер не ответил за 12 с". Any other failure of
// the HTTP client ends a sequential request at once, unchanged; in a race it
// becomes "Сбой сети: " and its text.
//
// Sends no header of its own beyond the content type (POST
// "application/json", PUT and PATCH "text/plain; charset=utf-8") and an
// "Accept-Language: *" that keeps Qt from naming the system's languages: no
// credential, device or language reaches the server; the account is named
// in the path or body. Lives on the event loop; the state is shared with the requests in
// flight, so destroying the transport drops their results, not the requests.
class BillingApiTransport {
public:
    // `http` must outlive every request.
    BillingApiTransport(HttpClient& http, BillingApiOptions options);
    ~BillingApiTransport();
    BillingApiTransport(const BillingApiTransport&) = delete;
    BillingApiTransport& operator=(const BillingApiTransport&) = delete;

    // Paths begin "/app/" or "/auth/" and may carry an encoded query.
    QCoro::Task<nlohmann::ordered_json> get(QString path);
    // A JSON list; each element is the caller's to read as an object.
    QCoro::Task<nlohmann::ordered_json> getList(QString path);
    QCoro::Task<nlohmann::ordered_json> post(QString path, nlohmann::ordered_json body);
    QCoro::Task<nlohmann::ordered_json> put(QString path, nlohmann::ordered_json body);
    QCoro::Task<nlohmann::ordered_json> patch(QString path, nlohmann::ordered_json body);
    QCoro::Task<void> remove(QString path);

    // The base that gave the last HTTP answer (the account server's until
    // one did), and whether any has.
    QString base() const;
    bool baseKnown() const;

private:
    std::shared_ptr<BillingApiTransportState> _state;
};

} // namespace orbvane
