/*
 * Keeps one slot's dependencies and builds its file-server controller from them on first use,
 * returning the same one afterwards.
 */
#include "core/app/slot_services.h"

#include "core/fileserver/file_server_controller.h"

namespace orbvane {

SlotServices::SlotServices(QString clientId, FileServerControllerDeps fileServerDeps)
    : _clientId(std::move(clientId)), _fileServerDeps(std::move(fileServerDeps))
{
}

// Defined here, where FileServerController is complete, so that unique_ptr can delete it.
SlotServices::~SlotServices() = default;

FileServerController& SlotServices::fileServer()
{
    if (!_fileServer)
        _fileServer = std::make_unique<FileServerController>(_fileServerDeps, _clientId);
    return *_fileServer;
}

} // namespace orbvane
