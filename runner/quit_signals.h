#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace orbvane {

// Turns SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C) into an
// ordinary application quit, so the window, the app library and pending
// preference writes are shut down in order instead of the process dying
// mid-write. Tools that run until stopped give their own handler, which
// runs on the event loop. One per process.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int signal)>;

    // Quits the application.
    explicit QuitSignals(QObject* parent = nullptr);
    explicit QuitSignals(Handler handler, QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    static void onSignal(int signal);
    void quit();

    Handler _handler;
    QSocketNotifier* _notifier = nullptr;
};

} // namespace orbvane
