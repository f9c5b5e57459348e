/*
 * Links devices to an account through QR codes, either by showing a code from the server and
 * polling until it is answered, or by reading one with the camera. On the code tab newCode()
 * obtains a code and starts two timers, whose callbacks onTick() and pollOnce() end or renew the
 * wait. On the scan tab a frame goes through takeFrame() and decode() to detect(), which picks the
 * sign-in, claim or approve handler. A handler ends in closeWith() or restarts the scanner that
 * detect() stopped. What the page shows gathers in _view and goes out through show().
 */
#include "features/account/qr_link_model.h"

#include "core/app/device_name.h"
#include "core/app/login_qr.h"
#include "core/concurrency/executors.h"
#include "core/diagnostics/error_reporter.h"
#include "core/network/billing_api_exception.h"
#include "core/network/billing_api_service.h"
#include "core/storage/routing_repository.h"
#include "core/util/timer_source.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/account/failure_text.h"
#include "features/servers/qr_code_reader.h"
#include "features/servers/qr_frame_source.h"
#include "features/widgets/file_name_text.h"

#include <QCoroFuture>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace orbvane {

QrLinkModel::QrLinkModel(QrLinkMode mode, QrLinkModelDeps deps, AccountQuestions& dialogs,
                         std::unique_ptr<QrFrameSource> scanner, TimerSource& timers, AppLocalizations texts,
                         Intervals intervals, QObject* parent)
    : ValueNotifier<QrLinkView>(QrLinkView(), parent), _deps(deps), _dialogs(dialogs), _scanner(std::move(scanner)),
      _timers(timers), _texts(std::move(texts)), _intervals(intervals)
{
    _view.mode = mode;
    connect(_scanner.get(), &QrFrameSource::frameReady, this, &QrLinkModel::takeFrame);
    connect(_scanner.get(), &QrFrameSource::failed, this, [this](const QString& code) {
        _view.cameraError = keyed("qrLinkCameraError", _texts.qrLinkCameraError(code));
        show();
    });
    // The base class was built with a default view, so the chosen mode reaches listeners only
    // through this publish.
    show();
}

// The timer callbacks capture this, so they are dropped before the members go. stopScanner()
// swallows exceptions, which keeps the destructor from throwing.
QrLinkModel::~QrLinkModel()
{
    stopWaiting();
    stopScanner();
}

void QrLinkModel::start()
{
    ErrorReporter::runDetached(newCode());
}

// Destroying the handles is what ends the countdown and the polling; calling this with no timers
// running does nothing.
void QrLinkModel::stopWaiting()
{
    _tickTimer.reset();
    _pollTimer.reset();
}

QCoro::Task<void> QrLinkModel::newCode()
{
    // The model may be destroyed while a request is pending. The pointer then turns null, and the
    // coroutine must leave without touching a member.
    QPointer<QrLinkModel> self(this);
    stopWaiting();
    // The old code is forgotten before the request, so a poll that starts meanwhile finds none and
    // returns.
    _code.reset();
    _view.code.reset();
    _view.payload.clear();
    _view.error = {};
    show();
    try {
        const QString clientId = _deps.routing.getOrCreateClientId();
        AppLinkCode code;
        if (_view.mode == QrLinkMode::addDevice) {
            auto offering = _deps.billing.linkOffer(clientId);
            code = co_await offering;
        } else {
            auto naming = deviceName(clientId);
            const QString name = co_await naming;
            if (!self)
                co_return;
            auto requesting = _deps.billing.linkRequest(clientId, name);
            code = co_await requesting;
        }
        // A code that arrives after the page has closed must not start timers again.
        if (!self || _closed)
            co_return;
        _code = code;
        _view.code = code.code;
        _view.payload = code.payload;
        _view.secondsLeft = int(code.expiresIn);
        // Two calls can overlap while waiting for the server. Clearing again lets the later answer
        // replace the timers of the earlier one.
        stopWaiting();
        _pollTimer = _timers.periodic(_intervals.pollMs, [this] { ErrorReporter::runDetached(pollOnce()); });
        _tickTimer = _timers.periodic(_intervals.tickMs, [this] { onTick(); });
        show();
    } catch (const BillingApiException& error) {
        // No timers are started on failure, so the request is not repeated by itself: the error
        // stays until renewCode() or a switch back to the code tab.
        if (self) {
            _view.error = verbatim(error.message());
            show();
        }
    } catch (...) {
        if (self) {
            _view.error = keyed("qrLinkCodeFailed", _texts.qrLinkCodeFailed(failureText(std::current_exception())));
            show();
        }
    }
}

void QrLinkModel::renewCode()
{
    _view.error = {};
    _view.result = {};
    ErrorReporter::runDetached(newCode());
}

// Takes one second off per tick whatever the tick interval is, so the count is true only with
// ticks of 1000 ms. From 3 it shows 2, 1, 0, and the third tick requests a new code.
void QrLinkModel::onTick()
{
    _view.secondsLeft = std::max(0, _view.secondsLeft - 1);
    show();
    if (_view.secondsLeft == 0)
        ErrorReporter::runDetached(newCode());
}

QCoro::Task<void> QrLinkModel::pollOnce()
{
    QPointer<QrLinkModel> self(this);
    if (!_code)
        co_return;
    // Copied because newCode() may reset _code while the poll is waiting.
    const AppLinkCode code = *_code;
    try {
        auto polling = _deps.billing.linkPoll(code.code, code.secret);
        const AppLinkPoll answer = co_await polling;
        if (!self || _closed)
            co_return;
        // A login in the answer outranks its status: this device is signed in and the page closes
        // with it. A status not named below leaves the timers running, so polling goes on.
        if (answer.login) {
            stopWaiting();
            closeWith(answer.login);
        } else if (answer.status == QLatin1String("used")) {
            // The code is spent, so the countdown must stop too; otherwise it would reach zero and
            // replace the result with a new code.
            stopWaiting();
            _view.result =
                answer.deviceName.isEmpty()
                    ? keyed("qrLinkConnectedUnnamed", _texts.qrLinkConnectedUnnamed())
                    : keyed("qrLinkConnected", _texts.qrLinkConnected(FileNameText::isolated(answer.deviceName)));
            show();
        } else if (answer.status == QLatin1String("rejected")) {
            // Unlike an expired code, a rejected one is not renewed here, which keeps the error
            // readable.
            stopWaiting();
            _view.error = keyed("qrLinkRejectedOnOther", _texts.qrLinkRejectedOnOther());
            show();
        } else if (answer.status == QLatin1String("expired")) {
            ErrorReporter::runDetached(newCode());
        }
    } catch (...) {
        // A failed poll is tried again at the next interval.
        co_return;
    }
}

void QrLinkModel::setTab(int tab)
{
    if (tab == _view.tab)
        return;
    _view.tab = tab;
    show();
    if (tab == 1) {
        stopWaiting();
        startScanner();
        return;
    }
    stopScanner();
    // A result such as "connected" stays on screen after a visit to the scan tab; without one, the
    // wait stopped on leaving is replaced by a fresh code.
    if (_view.result.isEmpty())
        ErrorReporter::runDetached(newCode());
}

void QrLinkModel::startScanner()
{
    _scanning = true;
    // Forgetting the last text lets the same QR code be tried again after a handler failed.
    _lastScanned.reset();
    try {
        _scanner->start();
    } catch (...) {
        _scanning = false;
    }
}

void QrLinkModel::stopScanner()
{
    // Cleared before the stop, so frames still arriving are ignored by takeFrame() and a decode
    // under way drops its result.
    _scanning = false;
    try {
        _scanner->stop();
    } catch (...) {
        return;
    }
}

void QrLinkModel::takeFrame(const QImage& frame)
{
    // At most one frame is decoded at a time; frames that come meanwhile are dropped, not queued.
    if (!_scanning || _decoding || _view.busy)
        return;
    ErrorReporter::runDetached(decode(frame));
}

QCoro::Task<void> QrLinkModel::decode(QImage frame)
{
    QPointer<QrLinkModel> self(this);
    _decoding = true;
    auto reading = _deps.executors.runCpu([frame] { return QrCodeReader::read(frame); });
    const QList<std::optional<QString>> texts = co_await std::move(reading);
    if (!self)
        co_return;
    _decoding = false;
    // Only the first text found in the frame counts. _scanning is tested again because the scanner
    // may have been stopped during the decoding.
    if (texts.isEmpty() || !texts.first() || texts.first()->isEmpty() || !_scanning)
        co_return;
    // The same code seen in the next frames counts once.
    if (_lastScanned == *texts.first())
        co_return;
    _lastScanned = *texts.first();
    ErrorReporter::runDetached(detect(*texts.first()));
}

QCoro::Task<void> QrLinkModel::detect(QString text)
{
    QPointer<QrLinkModel> self(this);
    if (_view.busy || text.isEmpty())
        co_return;
    _view.busy = true;
    show();
    stopScanner();
    const std::optional<LoginQrCredentials> login = parseLoginQr(text);
    // Credentials are used only in mode signIn. In mode addDevice such a text is treated like any
    // other and has to pass parseLink().
    if (login && _view.mode == QrLinkMode::signIn) {
        auto signingIn = loginByCredentials(login->login, login->password);
        co_await signingIn;
    } else if (const std::optional<QString> code = parseLink(text); !code) {
        snack(keyed("qrLinkNotOurQr", _texts.qrLinkNotOurQr()));
        startScanner();
    } else if (_view.mode == QrLinkMode::addDevice) {
        auto approving = approveScanned(*code);
        co_await approving;
    } else {
        auto claiming = claimScanned(*code);
        co_await claiming;
    }
    if (self) {
        _view.busy = false;
        show();
    }
}

// A text containing "code=" is judged only as a link: "?code=ab%2Dcd" yields "ab-cd", while
// "?promocode=x" passes the first test but has no "code" item and yields none. Other texts must
// match the bare pattern as a whole, so 16 allowed characters pass and 15 do not.
std::optional<QString> QrLinkModel::parseLink(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (trimmed.contains(QLatin1String("code="))) {
        const QUrl url(trimmed, QUrl::StrictMode);
        if (!url.isValid())
            return std::nullopt;
        const QString code = QUrlQuery(url).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        return code.isEmpty() ? std::nullopt : std::optional(code);
    }
    static const QRegularExpression bare(QStringLiteral("^[A-Za-z0-9_\\-]{16,}$"));
    if (bare.match(trimmed).hasMatch())
        return trimmed;
    return std::nullopt;
}

// Matches the trimmed word exactly, case included, so " expired " is translated but "Expired" is
// not. Anything unknown is shown as the server sent it, untrimmed.
ShownText QrLinkModel::codeError(const AppLocalizations& texts, const QString& message)
{
    const QString word = message.trimmed();
    if (word == QLatin1String("not_found"))
        return keyed("qrLinkCodeNotFound", texts.qrLinkCodeNotFound());
    if (word == QLatin1String("expired"))
        return keyed("qrLinkCodeExpired", texts.qrLinkCodeExpired());
    if (word == QLatin1String("used"))
        return keyed("qrLinkCodeUsed", texts.qrLinkCodeUsed());
    if (word == QLatin1String("wrong_kind"))
        return keyed("qrLinkWrongKind", texts.qrLinkWrongKind());
    return verbatim(message);
}

// A failure to get the user's name falls back to a default name, so it cannot stop the linking.
// After the wait only the coroutine's own copies are used, so no check of the model is needed.
QCoro::Task<QString> QrLinkModel::deviceName(QString clientId)
{
    try {
        auto asking = _deps.vpnChannel.getSystemUserName();
        const std::optional<QString> user = co_await asking;
        co_return pickDeviceName(clientId, user);
    } catch (...) {
        co_return defaultDeviceName(clientId);
    }
}

QCoro::Task<void> QrLinkModel::claimScanned(QString code)
{
    QPointer<QrLinkModel> self(this);
    try {
        const QString clientId = _deps.routing.getOrCreateClientId();
        auto naming = deviceName(clientId);
        const QString name = co_await naming;
        auto claiming = _deps.billing.linkClaim(clientId, code, name);
        const AppLoginResult result = co_await claiming;
        if (self)
            closeWith(result);
        co_return;
    } catch (const BillingApiException& error) {
        if (self)
            snack(codeError(_texts, error.message()));
    } catch (...) {
        if (self)
            snack(keyed("qrLinkFailed", _texts.qrLinkFailed(failureText(std::current_exception()))));
    }
    // Success has returned above, so only a failure gets here, and scanning resumes for another
    // try.
    if (self)
        startScanner();
}

QCoro::Task<void> QrLinkModel::approveScanned(QString code)
{
    QPointer<QrLinkModel> self(this);
    try {
        auto asking = _deps.billing.linkInfo(code);
        const AppLinkInfo info = co_await asking;
        if (!self)
            co_return;
        // The state of the code is checked before its kind and before the user is asked. Any state
        // other than "pending" or "expired" is reported as used.
        if (info.status != QLatin1String("pending")) {
            snack(info.status == QLatin1String("expired") ? keyed("qrLinkCodeExpired", _texts.qrLinkCodeExpired())
                                                          : keyed("qrLinkCodeUsed", _texts.qrLinkCodeUsed()));
            startScanner();
            co_return;
        }
        if (info.kind != QLatin1String("request")) {
            snack(keyed("qrLinkWrongKind", _texts.qrLinkWrongKind()));
            startScanner();
            co_return;
        }
        auto approval = _dialogs.approveDevice(info);
        const std::optional<bool> approved = co_await approval;
        if (!self)
            co_return;
        // A dialog closed without an answer gives no value, which differs from true and therefore
        // counts as a refusal; the server is told in both cases.
        if (approved != true) {
            auto rejecting = _deps.billing.linkReject(code);
            co_await rejecting;
            if (self)
                startScanner();
            co_return;
        }
        const QString clientId = _deps.routing.getOrCreateClientId();
        auto naming = deviceName(clientId);
        const QString name = co_await naming;
        auto approving = _deps.billing.linkApprove(clientId, code, name);
        const QString other = co_await approving;
        if (!self)
            co_return;
        snack(other.isEmpty() ? keyed("qrLinkConnectedUnnamed", _texts.qrLinkConnectedUnnamed())
                              : keyed("qrLinkConnected", _texts.qrLinkConnected(FileNameText::isolated(other))));
        closeWith(std::nullopt);
        co_return;
    } catch (const BillingApiException& error) {
        if (self)
            snack(codeError(_texts, error.message()));
    } catch (...) {
        if (self)
            snack(keyed("qrLinkFailed", _texts.qrLinkFailed(failureText(std::current_exception()))));
    }
    if (self)
        startScanner();
}

QCoro::Task<void> QrLinkModel::loginByCredentials(QString login, QString password)
{
    QPointer<QrLinkModel> self(this);
    // A QR code may carry a login alone. That cannot sign in, so the user is told and the scanner
    // goes on without a server call.
    if (password.isEmpty()) {
        snack(keyed("premiumQrScannedLoginOnly", _texts.premiumQrScannedLoginOnly()));
        startScanner();
        co_return;
    }
    try {
        const QString clientId = _deps.routing.getOrCreateClientId();
        auto signingIn = _deps.billing.appLogin(clientId, login, password);
        const AppLoginResult result = co_await signingIn;
        if (self)
            closeWith(result);
        co_return;
    } catch (const BillingApiException& error) {
        // Shown as it came: codeError() translates words about link codes, and no such code is
        // involved here.
        if (self)
            snack(verbatim(error.message()));
    } catch (...) {
        if (self)
            snack(keyed("qrLinkFailed", _texts.qrLinkFailed(failureText(std::current_exception()))));
    }
    if (self)
        startScanner();
}

void QrLinkModel::snack(const ShownText& text)
{
    if (_snack)
        _snack(text);
}

void QrLinkModel::closeWith(std::optional<AppLoginResult> result)
{
    if (_closed)
        return;
    // Set before the sink runs, so the sink is called at most once even if a scan and a poll both
    // succeed, and pending coroutines that check it give up.
    _closed = true;
    stopWaiting();
    stopScanner();
    if (_close)
        _close(std::move(result));
}

} // namespace orbvane
