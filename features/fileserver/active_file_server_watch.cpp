#include "features/fileserver/active_file_server_watch.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "features/container/app_container.h"

namespace orbvane {

ActiveFileServerWatch::ActiveFileServerWatch(AppContainer& container, QObject* parent)
    : QObject(parent), _container(container)
{
    connect(&_container.accounts().activeSlotId(), &NotifierBase::changed, this, [this] {
        bind();
        emit changed();
    });
    bind();
}

FileServerController& ActiveFileServerWatch::controller() const
{
    return _container.core().activeFileServerCtrl();
}

const FileServerState& ActiveFileServerWatch::state() const
{
    return controller().state();
}

QString ActiveFileServerWatch::slotId() const
{
    return _container.accounts().activeSlotId().state();
}

void ActiveFileServerWatch::bind()
{
    FileServerController* current = &controller();
    if (_bound == current)
        return;
    disconnect(_connection);
    _bound = current;
    _connection = connect(current, &NotifierBase::changed, this, &ActiveFileServerWatch::changed);
}

} // namespace orbvane
