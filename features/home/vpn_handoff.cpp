/*
 * Moves the running tunnel to the active account after asking the user. confirmAndHandoffVpn()
 * supplies the dialog as the question, the container overload adds the slots and the controller's
 * operations, and the last overload does the work: ask, disconnect, connect.
 */
#include "features/home/vpn_handoff.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/storage/routing_repository.h"
#include "features/container/app_container.h"
#include "features/home/kit_home_questions.h"
#include "features/screens/screen_context.h"

namespace orbvane {
namespace {

QCoro::Task<bool> askAndHandoff(const ScreenContext* context, QString ownerClientId)
{
    // The callback shares ownership, so the dialog object lives as long as the question may be
    // running.
    auto questions = std::make_shared<KitHomeQuestions>(*context, nullptr);
    auto asking = handoffVpn(context->container, std::move(ownerClientId),
                             [questions](QString name) { return questions->confirmHandoff(std::move(name)); });
    co_return co_await std::move(asking);
}

} // namespace

QString handoffOwnerName(const QList<AccountSlot>& slotList, const QString& ownerClientId)
{
    // The first slot with the id wins; an owner that has no slot in the list is shown by its bare
    // id.
    for (const AccountSlot& slot : slotList) {
        if (slot.clientId == ownerClientId)
            return slot.display();
    }
    return ownerClientId;
}

QCoro::Task<bool> handoffVpn(AppContainer& app, QString ownerClientId, HandoffQuestion ask)
{
    // Not a coroutine itself: slots and controller are read during the call, and the returned task
    // owns the moved arguments.
    return handoffVpn(app.core().routing().listAccountSlots(), std::move(ownerClientId), std::move(ask),
                      VpnOperations::of(app.graph().vpnController()));
}

QCoro::Task<bool> handoffVpn(QList<AccountSlot> slotList, QString ownerClientId, HandoffQuestion ask,
                             VpnOperations operations)
{
    auto asking = ask(handoffOwnerName(slotList, ownerClientId));
    const std::optional<bool> answer = co_await std::move(asking);
    // The answer is optional, so this one test turns away both "no" and a dialog closed without an
    // answer.
    if (answer != true)
        co_return false;
    // A failed stop ends it here: the connect never starts beside a tunnel
    // that may still run.
    auto stopping = operations.disconnect();
    co_await std::move(stopping);
    auto connecting = operations.connectFresh();
    co_await std::move(connecting);
    co_return true;
}

QCoro::Task<bool> confirmAndHandoffVpn(const ScreenContext& context, QString ownerClientId)
{
    return askAndHandoff(&context, std::move(ownerClientId));
}

} // namespace orbvane
