#pragma once

#include "core/fileserver/file_server_controller_deps.h"

#include <QString>

#include <memory>

namespace orbvane {

class FileServerController;

// The services of one account slot (its file server, folder index, sync
// and trash, as they arrive), created by CoreServices when the slot appears
// in the slot list and dropped when it leaves it.
class SlotServices {
public:
    SlotServices(QString clientId, FileServerControllerDeps fileServerDeps);
    ~SlotServices();
    SlotServices(const SlotServices&) = delete;
    SlotServices& operator=(const SlotServices&) = delete;

    const QString& clientId() const { return _clientId; }
    // The slot's file-server controller, made on first use.
    FileServerController& fileServer();
    // The controller when something has made it; null before.
    FileServerController* madeFileServer() const { return _fileServer.get(); }

private:
    QString _clientId;
    FileServerControllerDeps _fileServerDeps;
    std::unique_ptr<FileServerController> _fileServer;
};

} // namespace orbvane
