#pragma once

#include "core/network/app_login_result.h"
#include "core/network/billing_account.h"
#include "core/util/value_notifier.h"
#include "features/account/account_questions.h"
#include "features/account/shown_text.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

namespace orbvane {

class ActiveSlotIdNotifier;
class BillingApiException;
class BillingApiService;
class CoreServices;
class Platform;
class RoutingRepository;
class VpnController;
class VpnPlatformChannel;
struct BillingDevice;
template <typename T>
class FutureProvider;

// What the account page's model reads and drives.
struct PremiumScreenModelDeps {
    // Reconciles the slots after a switch; hands out the active file server.
    CoreServices& core;
    RoutingRepository& routing;
    BillingApiService& billing;
    VpnController& vpn;
    // Asks whether this is a TV.
    VpnPlatformChannel& vpnChannel;
    ActiveSlotIdNotifier& activeSlotId;
    FutureProvider<std::optional<BillingAccount>>& activeAccount;
    FutureProvider<std::optional<BillingDevice>>& deviceStatus;
    // Links and the clipboard.
    Platform& platform;
    // Drops the active slot's account record, so its next reader fetches it again.
    std::function<void()> invalidateActiveAccount;
};

// One device of the account as its tile shows it.
struct PremiumDeviceView {
    qint64 id = 0;
    // The name, else the IP address.
    QString title;
    // The IP address, "blocked" and "current", joined by " · ".
    QString subtitle;
    bool current = false;

    friend bool operator==(const PremiumDeviceView&, const PremiumDeviceView&) = default;
};

// What the account page shows.
struct PremiumView {
    enum class Content { loading, error, none, account };
    Content content = Content::loading;

    // The account: the login (the e-mail before its first "@") and the
    // contact e-mail, empty when none.
    QString login;
    QString contact;
    // The password row, shown only without a contact e-mail: "stored" (the
    // page shows the stored password masked, with a copy button), or the
    // key and text of what stands in its place. None: no row.
    std::optional<ShownText> passwordRow;
    bool hasStoredPassword = false;
    QList<PremiumDeviceView> devices;

    // This device's id on the server, when known (the no-account view).
    std::optional<qint64> deviceId;

    bool busy = false;
    ShownText error;
    // The sign-in and creation dialogs use remote-control fields.
    bool isTv = false;

    friend bool operator==(const PremiumView&, const PremiumView&) = default;
};

// The logic of "/premium": the active slot's account with its credentials,
// sign-in QR, contact e-mail and devices, and, without an account, signing
// in and creating one. Every server call sets busy and clears the error
// first and clears busy last; results that arrive after the page went
// change nothing. Questions go to AccountQuestions, snack bars to the sink,
// links and the clipboard to the Platform.
class PremiumScreenModel : public ValueNotifier<PremiumView> {
public:
    using SnackSink = std::function<void(const ShownText&)>;

    // FALLBACK_PAGE is the service site's account page, opened when no
    // one-time address can be had.
    PremiumScreenModel(PremiumScreenModelDeps deps, AccountQuestions& dialogs, AppLocalizations texts,
                       QUrl fallbackPage, QObject* parent = nullptr);

    void setSnackSink(SnackSink sink) { _snack = std::move(sink); }

    // Fetches the account and the device status afresh and asks whether
    // this is a TV.
    QCoro::Task<void> start();
    // Drops the cached account and device status; they load again.
    void refresh();
    // The stored password, for its copy button; empty when none.
    QCoro::Task<QString> storedPassword();
    void copy(const QString& text);

    // --- the credentials card --------------------------------------------
    QCoro::Task<void> showLoginQr();
    QCoro::Task<void> setEmail();
    QCoro::Task<void> emailCredentials();
    QCoro::Task<void> openCabinet();

    // --- signing in -----------------------------------------------------
    QCoro::Task<void> promptLink();
    QCoro::Task<void> loginAsOther(std::optional<QString> initialLogin = std::nullopt);
    QCoro::Task<void> linkByCode();
    QCoro::Task<void> createAccount();
    QCoro::Task<void> openQrLink(QrLinkMode mode);
    QCoro::Task<void> applyLogin(AppLoginResult result);
    QCoro::Task<void> recoverBoundAccount();
    QCoro::Task<void> offerBoundRecovery(QString message);

    // --- devices and the account ------------------------------------------
    QCoro::Task<void> renameDevice(qint64 deviceId);
    QCoro::Task<void> deleteDevice(qint64 deviceId);
    QCoro::Task<void> deleteCurrentDevice(qint64 deviceId);
    QCoro::Task<void> logout();
    QCoro::Task<void> deleteAccount();

    // The text of a failure: none for a VPN that belongs to another slot,
    // "VPN permission not granted" for a refused permission, else its own.
    static ShownText errorText(const AppLocalizations& texts, std::exception_ptr failure);
    // A 409 whose message says the device is bound to another account.
    static bool isBoundToOtherAccount(const BillingApiException& error);
    // The login shown and encoded: the e-mail before its first "@".
    static QString loginOf(const QString& email);

private:
    PremiumView view() const;
    void show() { publish(view()); }
    void setBusy(bool busy);
    void setError(ShownText error);
    void snack(const ShownText& text);
    QString clientId();
    std::optional<BillingAccountDevice> device(qint64 deviceId) const;
    QString deviceName(const BillingAccountDevice& device) const;
    // The known e-mail rule: true when another slot with EMAIL became the
    // active one.
    QCoro::Task<bool> switchedToKnownSlot(QString email);
    // Sign-out's local half: no e-mail, password or tokens in the slot.
    QCoro::Task<void> forgetCredentials();
    QCoro::Task<void> reloadPassword();

    PremiumScreenModelDeps _deps;
    AccountQuestions& _dialogs;
    AppLocalizations _texts;
    QUrl _fallbackPage;
    SnackSink _snack;
    bool _busy = false;
    ShownText _error;
    bool _isTv = false;
    std::optional<QString> _password;
};

} // namespace orbvane
