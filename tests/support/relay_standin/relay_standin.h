#pragma once

#include "core/http/http_headers.h"
#include "core/http/http_limits.h"
#include "core/http/wake_signal.h"
#include "core/http/write_budget.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QWebSocketServer>

#include <deque>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

namespace orbvane {

class HttpRequest;
class HttpResponse;

// A relay for tests and the devtool on one TLS port: agents connect on
// "/fs-agent", HTTPS requests under "/fs/" go to them as frames, wakes and
// peer-link signals are passed between the agents of one token.
class RelayStandin : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 port = 0;
        QString certFile;
        QString keyFile;
        nlohmann::json iceServers = nlohmann::json::array();
        // Leaves "turn" requests unanswered, as a relay that lost its TURN
        // service does.
        bool noTurn = false;
        // Plays a hostile relay as well: a POST to "/fs-inject/<token>/<device>"
        // sends its body, a JSON request head, to that agent as it is.
        bool hostile = false;
        QString logFile;
    };

    explicit RelayStandin(Options options);
    ~RelayStandin() override;
    RelayStandin(const RelayStandin&) = delete;
    RelayStandin& operator=(const RelayStandin&) = delete;
    bool listen();
    quint16 port() const { return _server.serverPort(); }

    static constexpr qint64 kPauseAboveBytes = 4 * 1024 * 1024;

private:
    struct Agent {
        QPointer<QWebSocket> socket;
        QString token;
        QString device;
        bool share = false;
        bool sync = true;
    };
    struct Event {
        quint8 type = 0;
        QByteArray payload;
    };
    struct Pending {
        explicit Pending(QObject* context) : wake(context) {}
        QPointer<QWebSocket> socket;
        std::deque<Event> events;
        WakeSignal wake;
    };

    void route(QSslSocket* socket);
    void adoptAgent(QWebSocket* socket);
    void onAgentFrame(QWebSocket* socket, const QByteArray& message);
    void onSignal(const Agent& from, const QByteArray& payload);
    Agent* findAgent(const QString& token, const QString& device);
    Agent* agentOf(QWebSocket* socket);
    void dropAgent(QWebSocket* socket);
    QCoro::Task<void> serve(HttpRequest& request, HttpResponse& response);
    QCoro::Task<void> forward(Agent& agent, QString path, QString prefix, HttpRequest& request, HttpResponse& response);
    QCoro::Task<void> inject(Agent& agent, HttpRequest& request, HttpResponse& response);
    // Sends `head` and, with `withBody`, the request's body as frames, then
    // answers with what the agent sends back.
    QCoro::Task<void> relay(Agent& agent, nlohmann::ordered_json head, bool withBody, HttpRequest& request,
                            HttpResponse& response);
    void log(nlohmann::json line);

    Options _options;
    QSslServer _server;
    QWebSocketServer _upgrades;
    // Answer bytes waiting to go out, across the relayed requests.
    std::shared_ptr<WriteBudget> _writeBudget = std::make_shared<WriteBudget>(HttpLimits{}.maxUnsentTotal);
    std::vector<Agent> _agents;
    // Every agent socket that may still report here, also those of agents
    // already replaced.
    QList<QPointer<QWebSocket>> _adopted;
    quint32 _nextId = 1;
    std::map<quint32, std::shared_ptr<Pending>> _pending;
    QFile _log;
};

} // namespace orbvane
