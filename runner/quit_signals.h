#pragma once

#include <QObject>

class QSocketNotifier;

namespace orbvane {

// Turns SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C) into an
// ordinary application quit, so the window, the app library and pending
// preference writes are shut down in order instead of the process dying
// mid-write. One per process.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

private:
    static void onSignal(int signal);
    void quit();

    QSocketNotifier* _notifier = nullptr;
};

} // namespace orbvane
