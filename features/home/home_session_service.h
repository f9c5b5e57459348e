#pragma once

#include <QObject>

#include <memory>

namespace orbvane {

class AppContainer;
class HomeProbes;
class HomeSession;
class RunnerIntake;
struct AttachedHomeView;
struct ScreenContext;

// The app's home session for the whole run: the container owns one and
// it starts with the app, not with the home page. On the event loop's
// first turn after the container is built, when the container runs the
// foreground session (runsForegroundSession()), it creates the HomeSession
// over the real measurements and the runner's intake and runs its
// first-frame sequence; the session then lives until the container goes.
// So with the window hidden from the start (launch minimised) auto-connect,
// the health probe and reconnect, the managed-server sync and the device
// registration run all the same.
//
// The home page only shows the session: while it exists it lends its
// screen context (attachView()), where heal notices, the VPN hand-off
// question and the intake's snack bars and navigation go. Without a page
// those are left out, as they were when the page was gone.
//
// Lives on the event loop.
class HomeSessionService {
public:
    explicit HomeSessionService(AppContainer& app);
    ~HomeSessionService();
    HomeSessionService(const HomeSessionService&) = delete;
    HomeSessionService& operator=(const HomeSessionService&) = delete;

    // Creates the session and runs its first-frame sequence; later calls
    // do nothing. The container calls it on the loop's first turn.
    void start();
    // The session once started, else none.
    HomeSession* session() const { return _session.get(); }

    // VIEW (the home page's context) serves the session while OWNER lives,
    // in place of any view before.
    void attachView(QObject* owner, const ScreenContext* view);

private:
    AppContainer& _app;
    // What the session's hooks reach; shared with them, since a step in
    // flight may run on after the service is gone.
    std::shared_ptr<AttachedHomeView> _view;
    // Posts the start to the loop; dies with the service, and the start
    // with it.
    QObject _starter;
    std::unique_ptr<HomeProbes> _probes;
    std::unique_ptr<RunnerIntake> _intake;
    std::shared_ptr<HomeSession> _session;
};

} // namespace orbvane
