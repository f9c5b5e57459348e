#pragma once

#include "core/network/app_link_code.h"
#include "core/network/app_link_info.h"
#include "core/network/app_link_poll.h"
#include "core/network/app_login_result.h"
#include "core/network/app_server.h"
#include "core/network/billing_account.h"
#include "core/network/billing_account_device.h"
#include "core/network/billing_api_transport.h"
#include "core/network/billing_device.h"
#include "core/network/contact_change_result.h"
#include "core/network/fs_relay.h"
#include "core/network/link_identity_result.h"
#include "core/network/recover_bound_result.h"
#include "core/network/ru_app.h"
#include "core/network/system_message.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace orbvane {

// The account server's API: one operation per endpoint, over
// BillingApiTransport (which says how requests travel and fail). Failures
// are BillingApiException, except that a record whose required key is
// missing or mistyped fails with JsonTypeError; reportServerPings and
// linkReject swallow every failure.
//
// The account and the device are named by a slot's client id in the path or
// body; no token or other credential is sent. One instance serves the whole
// run (CoreServices holds it): the base that answered last and the GETs in
// flight are its state.
class BillingApiService {
public:
    BillingApiService(HttpClient& http, BillingApiOptions options = {});
    BillingApiService(const BillingApiService&) = delete;
    BillingApiService& operator=(const BillingApiService&) = delete;

    const BillingApiTransport& transport() const { return _transport; }

    QCoro::Task<SystemMessage> fetchSystemMessage();
    QCoro::Task<QList<AppServer>> getServers();
    // Keeps entries whose id is "managed-" and a decimal number and whose
    // time is above 0, in the given order; sends nothing when none is left.
    QCoro::Task<void> reportServerPings(QList<std::pair<QString, qint64>> pings);
    // Without the relays whose host is empty.
    QCoro::Task<QList<FsRelay>> getFsRelays();
    // Each entry trimmed; empty ones dropped.
    QCoro::Task<QStringList> getForceTunnel();
    QCoro::Task<QStringList> getRuDomains();
    // Without the entries whose package is empty.
    QCoro::Task<QList<RuApp>> getRuApps();

    // "platform" is sent when given, "device_fingerprint" when not empty,
    // "secondary_account" only as true.
    QCoro::Task<BillingDevice> registerDevice(QString clientId, std::optional<QString> deviceFingerprint, QString name,
                                              bool secondaryAccount, std::optional<QString> platform = std::nullopt);
    // Fails with status 404 when the server does not know the client id.
    QCoro::Task<BillingDevice> getDeviceStatus(QString clientId);
    // A share link for this device on that node.
    QCoro::Task<QString> provisionDeviceOnNode(QString clientId, qint64 nodeId);
    // A fresh WireGuard configuration file text.
    QCoro::Task<QString> reprovisionDevice(QString clientId);

    QCoro::Task<BillingAccount> getAccount(QString clientId);
    // Sends the values given (an empty text counts); with none given nothing
    // is sent and the result is none. Returns the account's file-server
    // WebDAV secret.
    QCoro::Task<std::optional<QString>> updateFsSettings(QString clientId,
                                                         std::optional<QString> fsPassword = std::nullopt,
                                                         std::optional<QString> preferredFsRelay = std::nullopt,
                                                         std::optional<QString> uiLocale = std::nullopt);
    QCoro::Task<BillingAccountDevice> renameDevice(QString clientId, qint64 deviceId, QString name);
    QCoro::Task<void> deleteDevice(QString clientId, qint64 deviceId);
    QCoro::Task<void> deleteAccount(QString clientId);
    // A one-time address that opens the account's web page signed in.
    QCoro::Task<QString> cabinetLoginUrl(QString clientId);
    QCoro::Task<void> logout(QString clientId);
    QCoro::Task<void> setPassword(QString clientId, QString password);
    // The server mails the credentials, so the password travels in the
    // body; an empty one is left out. True when the server says it sent.
    QCoro::Task<bool> emailCredentials(QString clientId, QString password);
    QCoro::Task<void> setContactEmail(QString clientId, QString email);
    QCoro::Task<RecoverBoundResult> recoverBound(QString clientId);
    // The saved WebDAV connections, in the WebDAV client's own form.
    QCoro::Task<nlohmann::ordered_json> getWebDavConnections(QString clientId);
    QCoro::Task<void> putWebDavConnections(QString clientId, nlohmann::ordered_json connections);

    QCoro::Task<AppLoginResult> appLogin(QString clientId, QString email, QString password);
    // "username" and "password" are sent when not empty.
    QCoro::Task<LinkIdentityResult> createAccount(QString clientId, QString password, QString username);
    // Empty when the server suggests none.
    QCoro::Task<QString> suggestLogin();
    QCoro::Task<LinkIdentityResult> linkIdentityByCode(QString clientId, QString code);
    // The confirmed e-mail, if the server names it.
    QCoro::Task<std::optional<QString>> confirmLogin(QString token);
    QCoro::Task<ContactChangeResult> confirmContactChange(QString token);
    QCoro::Task<void> forgotPassword(QString email);
    QCoro::Task<void> resetPassword(QString password, QString token);

    // "device_name" is sent when not empty.
    QCoro::Task<AppLinkCode> linkRequest(QString clientId, QString deviceName);
    QCoro::Task<AppLinkCode> linkOffer(QString clientId);
    // The server wants the code's secret in the query; both are encoded as
    // query components.
    QCoro::Task<AppLinkPoll> linkPoll(QString code, QString secret);
    QCoro::Task<AppLinkInfo> linkInfo(QString code);
    QCoro::Task<AppLoginResult> linkClaim(QString clientId, QString code, QString deviceName);
    // The other device's name, empty when the server names none.
    QCoro::Task<QString> linkApprove(QString clientId, QString code, QString deviceName);
    QCoro::Task<void> linkReject(QString code);

private:
    BillingApiTransport _transport;
};

} // namespace orbvane
