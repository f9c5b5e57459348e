#pragma once

#include "core/fileserver/file_server_config.h"
#include "core/fileserver/file_server_state.h"
#include "core/storage/secret_values.h"
#include "core/util/task_chain.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class AsyncGate;
class FileServerSlotContext;
class FileTrash;
class FolderIndex;
class WebDavServer;

// A slot's server from load to stop: the settings read and written under
// the slot's keys (the password in the keychain), the WebDAV server with
// the slot's folder index and trash, the running flag, and the tray
// summary mirrored to the runner. Starts and stops run one after the other.
class FileServerLifecycle : public QObject {
public:
    explicit FileServerLifecycle(FileServerSlotContext& ctx);
    ~FileServerLifecycle() override;

    // The state as stored, before the password is read; `relay` is the
    // relay a slot shows before its agent picks one.
    FileServerState initialState(const QString& relay);
    // Reads the password (or makes one); ready() completes after it.
    QCoro::Task<void> loadPassword();
    QCoro::Task<void> ready();
    QCoro::Task<void> persist();
    // Runs BODY once every body queued before it has ended.
    QCoro::Task<void> serialize(std::function<QCoro::Task<void>()> body);

    // Binds the server over the configured root; false (with the reason in
    // the state) when there is nothing to serve. Throws when the bind or
    // the index failed; release() then frees what it made.
    QCoro::Task<bool> bind();
    // Stops the server, writes the index out and lowers the running flag.
    QCoro::Task<void> release();
    QCoro::Task<void> setRunningFlag(bool running);
    QCoro::Task<void> maybeAutoEnableRemoteOnce();
    // The index of the current device key taken over by the running server.
    QCoro::Task<void> reattachIndex();
    // Destroys the server at once, closing its listener.
    void dispose();

    WebDavServer* server() const { return _server.get(); }
    std::shared_ptr<FolderIndex> index() const { return _index; }
    std::shared_ptr<FileTrash> trash() const { return _trash; }
    // Rescans the index, when there is one; a failure is logged after
    // `failureNote`.
    QCoro::Task<void> scanIndex(QString failureNote);
    // The server's trash, or one over the root keeping `days`.
    std::shared_ptr<FileTrash> trashOr(const QString& root, int days) const;
    int trashRetentionDays() const;
    QCoro::Task<void> setTrashRetentionDays(int days);

    // Mirrors the slot's entry of the tray summary when it changed.
    void pushTraySummary();

    static QString generatePassword();

private:
    QString loadCode();
    QCoro::Task<void> attachIndex(WebDavServer& server, QString root);
    QCoro::Task<void> migrateManifestsToIndex(FolderIndex& index);
    QCoro::Task<void> sendTraySlots(QVariantMap arguments);

    FileServerSlotContext& _ctx;
    SecretValues _secrets;
    std::unique_ptr<WebDavServer> _server;
    std::shared_ptr<FolderIndex> _index;
    std::shared_ptr<FileTrash> _trash;
    // Opened when the body that last joined the chain has ended.
    TaskChain _chain;
    std::shared_ptr<AsyncGate> _passwordLoaded;
    std::optional<QVariantList> _lastTraySlots;
};

} // namespace orbvane
