#pragma once

#include "core/util/timer_source.h"
#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace orbvane {

class VpnPlatformChannel;

// What the update progress dialog shows.
struct UpdateProgressView {
    QString title;
    QString text;
    // Shown while neither done nor failed; none for an indeterminate bar.
    bool showsProgress = false;
    std::optional<double> progress;
    QString button;
    // False once closed: the dialog goes.
    bool open = true;

    friend bool operator==(const UpdateProgressView&, const UpdateProgressView&) = default;
};

// The logic of the update progress dialog: follows the runner's download
// and installation of the package. Asks for the state at once and every
// 700 ms; the first time it reads "installing" or "done" asks the runner to
// open the downloaded installer (once, not awaited); after "done" or
// "error" stops asking and closes 800 ms later. Closing earlier (the user
// hides the dialog) only stops the asking: the runner goes on. Polls may
// overlap when the runner is slow; each answer replaces the shown state.
// Its state is the dialog's view, in the catalogue's language. Lives on the
// event loop.
class UpdateProgressModel : public ValueNotifier<UpdateProgressView> {
public:
    using View = UpdateProgressView;

    static constexpr qint64 kPollMs = 700;
    static constexpr qint64 kCloseDelayMs = 800;

    UpdateProgressModel(VpnPlatformChannel& channel, TimerSource& timers, AppLocalizations texts,
                        QObject* parent = nullptr);
    ~UpdateProgressModel() override;

    // Starts the polling; once.
    void start();
    // Closes the dialog (the button, or 800 ms after the end): stops the
    // polling and publishes the view closed, once.
    void close();

    const QString& status() const { return _status; }
    qint64 pct() const { return _pct; }
    bool installerRequested() const { return _installerRequested; }
    bool isOpen() const { return !_closed; }

private:
    View view() const;
    QCoro::Task<void> poll();
    void apply(const QString& status, qint64 pct);

    VpnPlatformChannel& _channel;
    TimerSource& _timers;
    AppLocalizations _texts;
    QString _status = QStringLiteral("downloading");
    qint64 _pct = 0;
    bool _installerRequested = false;
    bool _started = false;
    bool _closed = false;
    std::unique_ptr<TimerHandle> _pollTimer;
    std::unique_ptr<TimerHandle> _closeTimer;
};

} // namespace orbvane
