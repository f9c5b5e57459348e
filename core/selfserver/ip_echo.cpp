/*
 * Asks the echo services one after another for this network's public address and stops at the
 * first usable answer. An exception, another status or a body that is no public address moves on
 * to the next endpoint.
 */
#include "core/selfserver/ip_echo.h"

#include "core/net/http_client.h"
#include "core/net/http_client_request.h"
#include "core/net/http_client_response.h"
#include "core/selfserver/own_server_values.h"
#include "core/util/log_categories.h"

#include <QTimer>

#include <memory>
#include <stop_token>

namespace orbvane {

QCoro::Task<std::optional<QString>> fetchExternalIpViaHttp(HttpClient& http, QStringList endpoints)
{
    for (const QString& endpoint : endpoints) {
        HttpClientRequest request;
        request.url = QUrl(endpoint);
        request.timeout = kIpEchoTimeout;
        request.maxBodyBytes = 4096;
        // Held by the timer's handler too. The timer requests a stop once kIpEchoTimeout has
        // passed since the start, whatever the exchange is doing by then.
        auto stop = std::make_shared<std::stop_source>();
        request.cancel = stop->get_token();
        // Local to the loop body, so it ends with this endpoint's attempt and cannot cancel the
        // next one.
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [stop] { stop->request_stop(); });
        deadline.start(kIpEchoTimeout);
        try {
            auto asking = http.send(std::move(request));
            const HttpClientResponse answer = co_await std::move(asking);
            const auto address = publicAddressLiteral(QString::fromUtf8(answer.body).trimmed());
            if (answer.status == 200 && address)
                co_return address;
        } catch (const std::exception& error) {
            qCDebug(lcNet, "IP echo failed: %s", error.what());
        }
    }
    co_return std::nullopt;
}

} // namespace orbvane
