/*
 * Starts the app's foreground session and connects it to whichever home page is attached at the
 * moment. The constructor only posts the start; on the loop's turn start() builds the probes and
 * the intake, gives them to the session and runs its first-frame sequence. The session's hooks
 * reach the page through one shared record, which attachView() changes in place.
 */
#include "features/home/home_session_service.h"

#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/util/log_categories.h"
#include "core/vpn/vpn_controller.h"
#include "features/container/app_container.h"
#include "features/home/home_probes.h"
#include "features/home/home_session.h"
#include "features/home/runner_intake.h"
#include "features/home/vpn_handoff.h"
#include "features/screens/screen_context.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations.h"

#include <QPointer>

namespace orbvane {

struct AttachedHomeView {
    QPointer<QObject> owner;
    const ScreenContext* context = nullptr;

    // None once the owner is destroyed, so the raw context pointer is not followed after its page
    // has gone.
    const ScreenContext* get() const { return owner ? context : nullptr; }
};

namespace {

// The hand-off the runner's intake offers, asked on the home page while
// there is one; declined without it.
QCoro::Task<bool> handoffOnView(std::shared_ptr<AttachedHomeView> view, QString ownerClientId)
{
    // Looked up when the question comes, not when the hook was made: a page attached since then is
    // used, and a closed one means the hand-off is declined.
    const ScreenContext* context = view->get();
    if (!context)
        co_return false;
    auto handing = confirmAndHandoffVpn(*context, std::move(ownerClientId));
    co_return co_await std::move(handing);
}

} // namespace

HomeSessionService::HomeSessionService(AppContainer& app) : _app(app), _view(std::make_shared<AttachedHomeView>())
{
    // Queued: whoever built the container may still turn the session off
    // (the devtool's pages and the screen tests only look at pages).
    QMetaObject::invokeMethod(
        &_starter,
        [this] {
            if (_app.runsForegroundSession())
                start();
        },
        Qt::QueuedConnection);
}

HomeSessionService::~HomeSessionService()
{
    // Disposed explicitly, since dropping this pointer need not destroy the session: work still
    // running can hold it.
    if (_session)
        _session->dispose();
}

void HomeSessionService::attachView(QObject* owner, const ScreenContext* view)
{
    _view->owner = owner;
    _view->context = view;
}

void HomeSessionService::start()
{
    if (_session)
        return;
    VpnController& controller = _app.graph().vpnController();
    _probes = std::make_unique<NetworkHomeProbes>(_app.core().http(), controller.probes(), controller.pinger());
    const std::shared_ptr<AttachedHomeView> view = _view;
    // Built before the session, which takes the probes by reference and the intake as a plain
    // pointer.
    _intake = std::make_unique<RunnerIntake>(
        _app, [view]() -> const ScreenContext* { return view->get(); }, TrayHooks{},
        [view](QString ownerClientId) { return handoffOnView(view, std::move(ownerClientId)); });
    HomeSession::Hooks hooks;
    hooks.intake = _intake.get();
    hooks.showHealNotice = [view](const QString& key) {
        if (const ScreenContext* screen = view->get()) {
            screen->snackBars.hideMessage();
            screen->snackBars.showMessage(screen->texts.message(key, {}));
        }
    };
    _session = HomeSession::create(_app, *_probes, std::move(hooks));
    qCInfo(lcApp, "home session started");
    _session->firstFrameShown();
}

} // namespace orbvane
