#pragma once

#include "core/util/timer_source.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace orbvane {

class AppLocalizations;
class VpnPlatformChannel;

// The logic of the update progress dialog: follows the runner's download
// and installation of the package. Asks for the state at once and every
// 700 ms; the first time it reads "installing" or "done" asks the runner to
// open the downloaded installer (once, not awaited); after "done" or
// "error" stops asking and closes 800 ms later. Closing earlier (the user
// hides the dialog) only stops the asking: the runner goes on. Polls may
// overlap when the runner is slow; each answer replaces the shown state.
// Lives on the event loop.
class UpdateProgressModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPollMs = 700;
    static constexpr qint64 kCloseDelayMs = 800;

    // What the dialog shows for the current state.
    struct View {
        QString title;
        QString text;
        // Shown while neither done nor failed; none for an indeterminate bar.
        bool showsProgress = false;
        std::optional<double> progress;
        QString button;
    };

    UpdateProgressModel(VpnPlatformChannel& channel, TimerSource& timers, QObject* parent = nullptr);
    ~UpdateProgressModel() override;

    // Starts the polling; once.
    void start();
    // Closes the dialog (the button, or 800 ms after the end): stops the
    // polling and emits closeRequested() once.
    void close();

    const QString& status() const { return _status; }
    qint64 pct() const { return _pct; }
    bool installerRequested() const { return _installerRequested; }
    bool isOpen() const { return !_closed; }

    View view(const AppLocalizations& texts) const;

signals:
    void changed();
    void closeRequested();

private:
    QCoro::Task<void> poll();
    void apply(const QString& status, qint64 pct);

    VpnPlatformChannel& _channel;
    TimerSource& _timers;
    QString _status = QStringLiteral("downloading");
    qint64 _pct = 0;
    bool _installerRequested = false;
    bool _started = false;
    bool _closed = false;
    std::unique_ptr<TimerHandle> _pollTimer;
    std::unique_ptr<TimerHandle> _closeTimer;
};

} // namespace orbvane
