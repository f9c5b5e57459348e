#include "core/selfserver/ip_echo.h"

#include "core/net/http_client.h"
#include "core/net/http_client_request.h"
#include "core/net/http_client_response.h"
#include "core/util/log_categories.h"

#include <QRegularExpression>
#include <QTimer>

#include <memory>
#include <stop_token>

namespace orbvane {

QCoro::Task<std::optional<QString>> fetchExternalIpViaHttp(HttpClient& http, QStringList endpoints)
{
    static const QRegularExpression addressText(QStringLiteral("^[0-9a-fA-F.:]+$"));
    for (const QString& endpoint : endpoints) {
        HttpClientRequest request;
        request.url = QUrl(endpoint);
        request.timeout = kIpEchoTimeout;
        request.maxBodyBytes = 4096;
        auto stop = std::make_shared<std::stop_source>();
        request.cancel = stop->get_token();
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [stop] { stop->request_stop(); });
        deadline.start(kIpEchoTimeout);
        try {
            auto asking = http.send(std::move(request));
            const HttpClientResponse answer = co_await std::move(asking);
            const QString body = QString::fromUtf8(answer.body).trimmed();
            if (answer.status == 200 && addressText.match(body).hasMatch())
                co_return body;
        } catch (const std::exception& error) {
            qCDebug(lcNet, "IP echo failed: %s", error.what());
        }
    }
    co_return std::nullopt;
}

} // namespace orbvane
