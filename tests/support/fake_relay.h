#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QUrl>
#include <QWebSocketServer>

namespace orbvane::test {

// A TLS relay for agent tests on 127.0.0.1: takes agents' WebSocket
// upgrades on "/fs-agent" and answers plain HTTPS requests with a scripted
// status and body per path (404 for the rest). Its certificate comes from
// make-test-ca.sh; trustTestCa() makes this process trust that CA.
class FakeRelay : public QObject {
    Q_OBJECT
public:
    FakeRelay();
    ~FakeRelay() override;

    // Writes the test CA once per process and adds it to the default TLS
    // configuration. Returns the folder with ca.pem, cert.pem and key.pem.
    static QString trustTestCa();

    bool listen(quint16 port = 0);
    void close();
    quint16 port() const { return _port; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_port); }

    // Status 0: requests for `path` are held unanswered while the relay
    // lives.
    void answer(const QByteArray& path, int status, const QByteArray& body = "ok")
    {
        _answers.insert(path, {status, body});
    }
    // The request targets of every HTTPS request and agent upgrade, in order.
    QList<QByteArray> targets() const { return _targets; }

    // The agents now connected, oldest first.
    QList<QWebSocket*> agents() const;
    // Binary messages received from agents.
    QList<QByteArray> received() const { return _received; }
    void dropAgents();

signals:
    void agentConnected();
    void messageReceived();

private:
    void route(QSslSocket* socket);

    QSslServer _server;
    QWebSocketServer _upgrades;
    quint16 _port = 0;
    struct Answer {
        int status;
        QByteArray body;
    };
    QMap<QByteArray, Answer> _answers;
    QList<QByteArray> _targets;
    QList<QPointer<QWebSocket>> _agents;
    QList<QByteArray> _received;
};

} // namespace orbvane::test
