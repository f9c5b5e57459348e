/*
 * Creates the active slot's controller and file server watch on first use and passes the changes
 * of both on as changed(). A slot switch destroys the two, and later calls make them anew, so a
 * reference from controller() must not be kept across a switch.
 */
#include "features/webdavclient/webdav_client_provider.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/fileserver/file_server_state.h"
#include "core/webdavclient/webdav_client_controller.h"
#include "core/webdavclient/webdav_shown_list.h"
#include "features/container/app_container.h"
#include "features/fileserver/active_file_server_watch.h"

namespace orbvane {

WebDavClientProvider::WebDavClientProvider(AppContainer& container, QObject* parent)
    : QObject(parent), _container(container)
{
    connect(&container.accounts().activeSlotId(), &NotifierBase::changed, this, [this] {
        // Dropping comes before the signal, because a listener that calls shown() at once would
        // otherwise read the old slot's list.
        dropController();
        emit changed();
    });
}

// Defined here, where the types behind the unique_ptrs are complete.
WebDavClientProvider::~WebDavClientProvider() = default;

void WebDavClientProvider::dropController()
{
    // Cut first, so that nothing the controller sends while it is destroyed gets out as changed().
    disconnect(_controllerChanged);
    _controller.reset();
    _fileServer.reset();
}

WebDavClientController& WebDavClientProvider::controller()
{
    if (!_controller) {
        _controller =
            std::make_unique<WebDavClientController>(_container.core().preferences(), _container.core().keychain(),
                                                     _container.core().billing(), _container.core().routing());
        _controllerChanged = connect(_controller.get(), &NotifierBase::changed, this, &WebDavClientProvider::changed);
    }
    return *_controller;
}

QList<WebDavConnection> WebDavClientProvider::shown()
{
    if (!_fileServer) {
        _fileServer = std::make_unique<ActiveFileServerWatch>(_container.core(), _container.accounts().activeSlotId());
        connect(_fileServer.get(), &ActiveFileServerWatch::changed, this, &WebDavClientProvider::changed);
    }
    return shownWebDavConnections(controller().state(), _fileServer->state());
}

} // namespace orbvane
