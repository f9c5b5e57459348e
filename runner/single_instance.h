#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QLocalServer;
class QLocalSocket;

namespace orbvane {

// One running application per user. The first start listens on a local
// socket named after the user; a later start finds it, asks the running
// one to reopen its window (and to open the link it was started with, an
// "orbvane://" address from the desktop) and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // In the user's runtime folder when there is one (private to the user),
    // else in a folder of the user's own (0700, not a link) in the
    // temporary folder; empty when no such folder can be had.
    static QString defaultServerName();
    // The folder under the temporary folder: "halvora-connect-<uid>-XXXXXX"
    // (see PrivateTempFolder), the one every start of this user finds, made
    // when there is none. A folder of that form that another user made, or
    // that is open to others or a link, is passed over, so nobody can turn
    // the guard off by making it first.
    static QString privateFolder(const QString& tempPath);

    explicit SingleInstance(QString serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        First,          // this process listens now
        AlreadyRunning, // another instance took the reopen request
        Unavailable,    // neither: run without the single-instance link
    };
    // Hands a reopen request, with LINK when there is one, to the running
    // instance, or else listens. A socket left behind by a crashed instance
    // is replaced.
    Claim claim(const QUrl& link = {});

signals:
    // A later start asked this instance to reopen.
    void reopenRequested();
    // A later start was given this link; reopenRequested() comes first.
    void linkReceived(const QUrl& link);

private:
    bool listen();
    bool notifyRunning(const QUrl& link) const;
    // Whether the process at the other end of DESCRIPTOR runs as this user.
    static bool peerIsThisUser(qintptr descriptor);
    void readRequest(QLocalSocket* socket);
    void acceptConnections();

    QString _serverName;
    QLocalServer* _server = nullptr;
};

} // namespace orbvane
