/*
 * Derives the page's view from the stored servers and the managed ids, and runs save and delete
 * against the servers notifier. A change in either source rebuilds the view from scratch, so the
 * page follows edits made elsewhere. Both actions take what they need from the model before
 * waiting, because it may be destroyed before they resume.
 */
#include "features/servers/edit_server_model.h"

#include "core/routing/managed_server_ids_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "features/servers/server_form_model.h"
#include "features/widgets/file_name_text.h"

#include <QPointer>

namespace orbvane {

EditServerModel::EditServerModel(EditServerModelDeps deps, QString id, AppLocalizations texts, QObject* parent)
    : ValueNotifier(View(), parent), _deps(deps), _id(std::move(id)), _texts(std::move(texts))
{
    connect(&_deps.servers, &NotifierBase::changed, this, &EditServerModel::rebuild);
    connect(&_deps.managedServerIds, &NotifierBase::changed, this, &EditServerModel::rebuild);
    rebuild();
}

void EditServerModel::rebuild()
{
    View view;
    // Busy is the one value not derived from the two sources; without this copy, a list change
    // during a save would release the controls early.
    view.busy = state().busy;
    for (const Server& server : _deps.servers.state()) {
        if (serverId(server) == _id) {
            view.server = server;
            break;
        }
    }
    // The body stays at its default, notFound, when no stored server has the id.
    if (!view.server) {
        view.title = _texts.serversEditTitle();
    } else if (_deps.managedServerIds.state().contains(_id)) {
        view.body = View::Body::preset;
        view.title = serverName(*view.server);
    } else {
        view.body = View::Body::form;
        view.title = _texts.serversEditTitle();
    }
    publish(std::move(view));
}

void EditServerModel::setBusy(bool busy)
{
    View next = state();
    next.busy = busy;
    publish(std::move(next));
}

QCoro::Task<std::optional<QString>> EditServerModel::save(ServerFormModel& form)
{
    QPointer<EditServerModel> self(this);
    auto& servers = _deps.servers;
    const ServerFormModel::Build built = form.build();
    // A refusal returns before busy is set, so the controls are never held for it.
    if (!built.server)
        co_return built.snack;
    setBusy(true);
    auto updating = servers.update(*built.server);
    co_await std::move(updating);
    if (self)
        self->setBusy(false);
    co_return std::nullopt;
}

QCoro::Task<bool> EditServerModel::deleteServer(Confirm confirm)
{
    QPointer<EditServerModel> self(this);
    auto& servers = _deps.servers;
    const QString id = _id;
    // The question names the server as it is stored now, or shows the id when it is not in the
    // list.
    const QString name = state().server ? serverName(*state().server) : _id;
    auto asking = confirm(_texts.serversDeleteConfirm(FileNameText::isolated(name)));
    // The wait comes first in the condition, so self is tested after the dialog was answered. A
    // model destroyed in the meantime removes nothing, even after a yes.
    if (!co_await std::move(asking) || !self)
        co_return false;
    auto removing = servers.remove(id);
    co_await std::move(removing);
    co_return true;
}

} // namespace orbvane
