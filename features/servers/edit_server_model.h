#pragma once

#include "core/models/server.h"
#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace orbvane {

class ManagedServerIdsNotifier;
class ServerFormModel;
class ServersNotifier;

// What the edit page shows.
struct EditServerView {
    enum class Body { notFound, preset, form };

    Body body = Body::notFound;
    QString title;
    // The stored server, for the preset notice and the form.
    std::optional<Server> server;
    bool busy = false;

    friend bool operator==(const EditServerView&, const EditServerView&) = default;
};

// What the edit page's model reads and drives.
struct EditServerModelDeps {
    ServersNotifier& servers;
    ManagedServerIdsNotifier& managedServerIds;
};

// The logic of the edit page of one server id: "not found" when no stored
// server has it, the preset notice for a managed server (no form, no
// delete), else the form with a delete action. Follows the stored list.
class EditServerModel : public ValueNotifier<EditServerView> {
public:
    using View = EditServerView;
    using Confirm = std::function<QCoro::Task<bool>(QString title)>;

    EditServerModel(EditServerModelDeps deps, QString id, AppLocalizations texts, QObject* parent = nullptr);

    const QString& id() const { return _id; }

    // Stores what FORM builds; answers the snack bar's text when the form
    // refused, none when the server was stored.
    QCoro::Task<std::optional<QString>> save(ServerFormModel& form);
    // Removes the server after CONFIRM said yes; answers whether it did.
    QCoro::Task<bool> deleteServer(Confirm confirm);

private:
    void rebuild();
    void setBusy(bool busy);

    EditServerModelDeps _deps;
    QString _id;
    AppLocalizations _texts;
};

} // namespace orbvane
