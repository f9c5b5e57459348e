/*
 * Relays the changes of whichever file server controller is active, so that listeners need only
 * one connection. A slot switch moves the relay to the new controller, and the getters look the
 * controller up afresh on each call.
 */
#include "features/fileserver/active_file_server_watch.h"

#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"

namespace orbvane {

ActiveFileServerWatch::ActiveFileServerWatch(CoreServices& core, ActiveSlotIdNotifier& activeSlotId, QObject* parent)
    : QObject(parent), _core(core), _activeSlotId(activeSlotId)
{
    connect(&_activeSlotId, &NotifierBase::changed, this, [this] {
        // The relay is moved before the signal goes out, so listeners reading the new controller
        // are already connected to its later changes.
        bind();
        emit changed();
    });
    bind();
}

FileServerController& ActiveFileServerWatch::controller() const
{
    return _core.activeFileServerCtrl();
}

const FileServerState& ActiveFileServerWatch::state() const
{
    return controller().state();
}

QString ActiveFileServerWatch::slotId() const
{
    return _activeSlotId.state();
}

void ActiveFileServerWatch::bind()
{
    FileServerController* current = &controller();
    // Connecting again to the same controller would make each of its changes arrive twice.
    if (_bound == current)
        return;
    disconnect(_connection);
    _bound = current;
    _connection = connect(current, &NotifierBase::changed, this, &ActiveFileServerWatch::changed);
}

} // namespace orbvane
