#pragma once

#include "core/network/app_link_code.h"
#include "core/network/app_login_result.h"
#include "core/util/value_notifier.h"
#include "features/account/account_questions.h"
#include "features/account/shown_text.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orbvane {

class BillingApiService;
class Executors;
class QrFrameSource;
class RoutingRepository;
class TimerHandle;
class TimerSource;
class VpnPlatformChannel;

// What the QR linking page's model reads and drives.
struct QrLinkModelDeps {
    RoutingRepository& routing;
    BillingApiService& billing;
    // Asks the system for the user's name (the default device name).
    VpnPlatformChannel& vpnChannel;
    // Decodes the scanner's frames off the event loop.
    Executors& executors;
};

// What the QR linking page shows.
struct QrLinkView {
    QrLinkMode mode = QrLinkMode::signIn;
    // 0: this device's code; 1: the scanner.
    int tab = 0;
    // The code shown now: its id and the text the QR encodes.
    std::optional<QString> code;
    QString payload;
    int secondsLeft = 0;
    ShownText error;
    ShownText result;
    // A scanned code is being handled.
    bool busy = false;
    // Why the camera cannot be used, empty while it can.
    ShownText cameraError;

    friend bool operator==(const QrLinkView&, const QrLinkView&) = default;
};

// The logic of the QR linking page: in mode signIn this device shows a
// request code (or scans an offer or a sign-in QR) to sign in; in mode
// addDevice it shows an offer (or scans a request and approves it). A
// shown code counts down every tick and is polled every poll interval; it
// is renewed when it runs out. The scanner is the QR scan page's frame
// source and decoder, started only on the scan tab. The page closes
// through the close sink: with a sign-in, or with none after approving
// another device.
class QrLinkModel : public ValueNotifier<QrLinkView> {
public:
    struct Intervals {
        qint64 tickMs = 1000;
        qint64 pollMs = 2000;
    };
    using SnackSink = std::function<void(const ShownText&)>;
    using CloseSink = std::function<void(std::optional<AppLoginResult>)>;

    QrLinkModel(QrLinkMode mode, QrLinkModelDeps deps, AccountQuestions& dialogs,
                std::unique_ptr<QrFrameSource> scanner, TimerSource& timers, AppLocalizations texts,
                Intervals intervals, QObject* parent = nullptr);
    ~QrLinkModel() override;

    void setSnackSink(SnackSink sink) { _snack = std::move(sink); }
    void setCloseSink(CloseSink sink) { _close = std::move(sink); }
    QrFrameSource& scanner() { return *_scanner; }

    // Requests the first code.
    void start();
    QCoro::Task<void> newCode();
    // "Show a new code": clears the texts and requests one.
    void renewCode();
    void setTab(int tab);
    // One text read by the scanner.
    QCoro::Task<void> detect(QString text);

    // The code in a scanned text: the "code" query parameter of a link, or
    // a bare code of 16 or more letters, digits, "_" and "-".
    static std::optional<QString> parseLink(const QString& text);
    // The words for the server's error words about a code.
    static ShownText codeError(const AppLocalizations& texts, const QString& message);

private:
    void show() { publish(_view); }
    void stopWaiting();
    void onTick();
    QCoro::Task<void> pollOnce();
    void startScanner();
    void stopScanner();
    void takeFrame(const QImage& frame);
    QCoro::Task<void> decode(QImage frame);
    QCoro::Task<QString> deviceName(QString clientId);
    QCoro::Task<void> claimScanned(QString code);
    QCoro::Task<void> approveScanned(QString code);
    QCoro::Task<void> loginByCredentials(QString login, QString password);
    void snack(const ShownText& text);
    void closeWith(std::optional<AppLoginResult> result);

    QrLinkModelDeps _deps;
    AccountQuestions& _dialogs;
    std::unique_ptr<QrFrameSource> _scanner;
    TimerSource& _timers;
    AppLocalizations _texts;
    Intervals _intervals;
    SnackSink _snack;
    CloseSink _close;
    QrLinkView _view;
    std::optional<AppLinkCode> _code;
    std::unique_ptr<TimerHandle> _tickTimer;
    std::unique_ptr<TimerHandle> _pollTimer;
    bool _scanning = false;
    bool _decoding = false;
    std::optional<QString> _lastScanned;
    bool _closed = false;
};

} // namespace orbvane
