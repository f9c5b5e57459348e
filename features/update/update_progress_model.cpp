/*
 * Turns the runner's answers into the view the dialog draws. Each poll() hands its answer to
 * apply(), which stores status and percentage, publishes, and starts the follow-up steps; view()
 * derives the whole view from _status, _pct and _closed, so no field is patched separately. Once
 * _closed is set, late answers are dropped and start() does nothing.
 */
#include "features/update/update_progress_model.h"

#include "core/diagnostics/error_reporter.h"
#include "core/vpn/vpn_platform_channel.h"
#include "l10n/app_localizations.h"

#include <QPointer>

namespace orbvane {

namespace {

const QString kDownloading = QStringLiteral("downloading");
const QString kInstalling = QStringLiteral("installing");
const QString kDone = QStringLiteral("done");
const QString kError = QStringLiteral("error");

} // namespace

UpdateProgressModel::UpdateProgressModel(VpnPlatformChannel& channel, TimerSource& timers, AppLocalizations texts,
                                         QObject* parent)
    : ValueNotifier(View(), parent), _channel(channel), _timers(timers), _texts(std::move(texts))
{
    publish(view());
}

UpdateProgressModel::~UpdateProgressModel() = default;

void UpdateProgressModel::start()
{
    if (_started || _closed)
        return;
    _started = true;
    ErrorReporter::runDetached(poll());
    // A QCoro task runs at once up to its first real wait, so the first answer may already have
    // been applied here. If it was final, a timer made now would go on polling after the end.
    if (!_closed && _status != kDone && _status != kError)
        _pollTimer = _timers.periodic(kPollMs, [this] { ErrorReporter::runDetached(poll()); });
}

void UpdateProgressModel::close()
{
    if (_closed)
        return;
    _closed = true;
    _pollTimer.reset();
    _closeTimer.reset();
    publish(view());
}

QCoro::Task<void> UpdateProgressModel::poll()
{
    // The model may be destroyed while the runner answers, so self is tested before a member is
    // read.
    QPointer<UpdateProgressModel> self(this);
    auto asking = _channel.getUpdateState();
    const UpdateState state = co_await asking;
    if (!self || self->_closed)
        co_return;
    self->apply(state.status, state.pct);
}

void UpdateProgressModel::apply(const QString& status, qint64 pct)
{
    _status = status;
    _pct = pct;
    publish(view());
    // A fast installation can pass between two polls, so "done" triggers the request even if
    // "installing" was never read.
    if (!_installerRequested && (status == kInstalling || status == kDone)) {
        _installerRequested = true;
        // Not awaited: the answer changes nothing here.
        ErrorReporter::runDetached(_channel.openDownloadedInstaller());
    }
    if (status == kDone || status == kError) {
        _pollTimer.reset();
        // An overlapping poll can bring a second final answer; the first close timer stands, so
        // the delay is not restarted.
        if (!_closeTimer)
            _closeTimer = _timers.oneShot(kCloseDelayMs, [this] { close(); });
    }
}

UpdateProgressModel::View UpdateProgressModel::view() const
{
    const AppLocalizations& texts = _texts;
    View view;
    view.open = !_closed;
    if (_status == kError) {
        view.title = texts.miscUpdateError();
        view.text = texts.miscUpdateDownloadFailed();
        view.button = QStringLiteral("OK");
        return view;
    }
    if (_status == kDone) {
        view.title = texts.miscDone();
        view.text = texts.miscInstallerOpening();
        view.button = QStringLiteral("OK");
        return view;
    }
    view.showsProgress = true;
    view.button = texts.miscHide();
    view.title = _status == kInstalling ? texts.miscInstalling() : texts.miscDownloadingUpdate();
    if (_status == kDownloading) {
        // The bar takes a fraction, the text the percentage itself: 45 gives 0.45.
        view.progress = double(_pct) / 100.0;
        view.text = texts.miscDownloadingPct(_pct);
    } else {
        // Reached for "installing" and for any status not known here. The progress stays unset,
        // which makes the bar indeterminate.
        view.text = texts.miscPreparingInstall();
    }
    return view;
}

} // namespace orbvane
