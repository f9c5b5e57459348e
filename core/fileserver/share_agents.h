#pragma once

#include "core/fileserver/folder_share.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace orbvane {

class FileServerSlotContext;
class RelayLink;
class RemoteAccessAgent;

// A slot's folder shares: the list kept under the slot's key, and for each
// enabled share while the server runs a relay agent of its own under the
// share's token, confined to its folder.
class ShareAgents : public QObject {
public:
    // `startServer`: starts the slot's server (which brings the agents).
    ShareAgents(FileServerSlotContext& ctx, RelayLink& relay, std::function<QCoro::Task<void>()> startServer);
    ~ShareAgents() override;

    bool has(const QString& id) const { return _agents.contains(id); }
    bool anyRunning() const { return !_agents.empty(); }
    std::optional<FolderShare> shareForPath(const QString& path) const;

    QCoro::Task<std::optional<QString>> add(QString path);
    QCoro::Task<void> remove(QString id);
    QCoro::Task<void> enable(QString id);
    QCoro::Task<void> setReadOnly(QString id, bool readOnly);
    QCoro::Task<void> regenerateToken(QString id);

    // Starts the agents of enabled shares while the server runs, stops the
    // rest; shares whose folder went are removed first.
    QCoro::Task<void> sync();
    QCoro::Task<void> stopAll();
    // The health tick's part: stale agents reconnect, dead ones are kicked.
    QCoro::Task<void> reassertAlive();
    // Destroys every agent at once.
    void dispose();

private:
    // Applies CHANGE to the share ID and stores the list; with
    // `renewAgent`, a running agent of the share restarts with it. False
    // when there is no such share.
    QCoro::Task<bool> change(QString id, std::function<void(FolderShare&)> change, bool renewAgent);
    QCoro::Task<void> startOrSync();
    QCoro::Task<void> start(FolderShare share);
    QCoro::Task<void> stop(QString id);
    void setConnected(const QString& id, bool connected);
    void setRelay(const QString& id, const QString& host);
    QCoro::Task<void> pruneMissing();
    QCoro::Task<void> persist();

    FileServerSlotContext& _ctx;
    RelayLink& _relay;
    std::function<QCoro::Task<void>()> _startServer;
    std::map<QString, std::unique_ptr<RemoteAccessAgent>> _agents;
};

} // namespace orbvane
