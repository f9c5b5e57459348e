/*
 * Offers the account server's API as coroutines: a call builds a path and, where needed, a JSON
 * body, passes them to _transport and turns the awaited answer into a record, a text or a list.
 * Parameters are taken by value so that the coroutine frame owns them while it is suspended.
 * Failures reach the caller at its co_await, except in reportServerPings and linkReject, which log
 * them and return normally. No answer is kept here, so the caller carries values from one step to
 * the next, such as the code and secret from linkRequest to linkPoll.
 */
#include "core/network/billing_api_service.h"

#include "core/models/json_conversion_error.h"
#include "core/models/json_fields.h"
#include "core/util/json_qstring.h"
#include "core/util/log_categories.h"

#include <QUrl>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;

// A URI query component: everything but letters, digits and "-._~" is
// percent-encoded, a space becomes "+".
QString queryComponent(const QString& value)
{
    // A real plus sign has already become %2B by now, so the plus put in for a space stays
    // unambiguous: "a b+c" gives "a+b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(value).replace("%20", "+"));
}

// `rest` brings its own leading slash: "abc" with "/logout" gives /app/account/abc/logout. Without
// it the path is the account itself, which getAccount reads and deleteAccount removes.
QString accountPath(const QString& clientId, const QString& rest = {})
{
    return QStringLiteral("/app/account/") + clientId + rest;
}

// For answers of which a single text matters; a successful answer without that key is still an
// error.
QString requiredTextOf(const Json& answer, const char* key)
{
    return JsonFields(answer, QStringLiteral("answer")).requiredText(key);
}

// Each element's text under `key`, trimmed, without the empty ones.
QStringList trimmedTexts(const Json& list, const char* key)
{
    QStringList texts;
    for (const Json& element : list) {
        // A missing key reads as empty text and is dropped like a blank one. Order and duplicates
        // are kept.
        const QString text = JsonFields(element, QStringLiteral("entry")).text(key, QString()).trimmed();
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// All or nothing: if fromJson throws for one element, the records already read are lost with the
// list.
template <typename Record>
QList<Record> records(const Json& list)
{
    QList<Record> out;
    for (const Json& element : list)
        out.append(Record::fromJson(element));
    return out;
}

// Recovers the server's numeric id from the app's own: "managed-17" gives 17, while "managed-",
// "managed-1x" and ids without the prefix give nothing.
std::optional<qint64> managedServerNumber(const QString& serverId)
{
    static const QString prefix = QStringLiteral("managed-");
    if (!serverId.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const qint64 number = serverId.mid(prefix.size()).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

BillingApiService::BillingApiService(HttpClient& http, BillingApiOptions options) : _transport(http, std::move(options))
{
}

QCoro::Task<SystemMessage> BillingApiService::fetchSystemMessage()
{
    auto answered = _transport.get(QStringLiteral("/app/system-message"));
    co_return SystemMessage::fromJson(co_await std::move(answered));
}

QCoro::Task<QList<AppServer>> BillingApiService::getServers()
{
    auto answered = _transport.getList(QStringLiteral("/app/servers"));
    co_return records<AppServer>(co_await std::move(answered));
}

QCoro::Task<void> BillingApiService::reportServerPings(QList<std::pair<QString, qint64>> pings)
{
    Json entries = Json::array();
    // Keeps only managed servers with a positive time. Of managed-17 at 42, managed-18 at 0 and
    // another id at 30, only {"id": 17, "ms": 42} is sent.
    for (const auto& [serverId, ms] : pings) {
        const auto number = managedServerNumber(serverId);
        if (number && ms > 0)
            entries.push_back(Json{{"id", *number}, {"ms", ms}});
    }
    // With nothing worth reporting, no request is made.
    if (entries.empty())
        co_return;
    try {
        auto sent = _transport.post(QStringLiteral("/app/servers/ping"), Json{{"pings", entries}});
        // A failed request throws here, at the await, so this line has to stay inside the try.
        co_await std::move(sent);
    } catch (const std::exception& e) {
        // Pings are a hint for the server's pick; a lost report costs nothing.
        qCDebug(lcNet, "ping report dropped: %s", e.what());
    }
}

QCoro::Task<QList<FsRelay>> BillingApiService::getFsRelays()
{
    auto answered = _transport.getList(QStringLiteral("/app/fs-relays"));
    QList<FsRelay> relays = records<FsRelay>(co_await std::move(answered));
    // Entries without a host are removed only after decoding, so they do not fail the list, but
    // the caller may get fewer relays than the server sent.
    relays.removeIf([](const FsRelay& relay) { return relay.host.isEmpty(); });
    co_return relays;
}

QCoro::Task<QStringList> BillingApiService::getForceTunnel()
{
    auto answered = _transport.getList(QStringLiteral("/app/force-tunnel"));
    co_return trimmedTexts(co_await std::move(answered), "item");
}

QCoro::Task<QStringList> BillingApiService::getRuDomains()
{
    auto answered = _transport.getList(QStringLiteral("/app/ru-domains"));
    co_return trimmedTexts(co_await std::move(answered), "domain");
}

QCoro::Task<QList<RuApp>> BillingApiService::getRuApps()
{
    auto answered = _transport.getList(QStringLiteral("/app/ru-apps"));
    QList<RuApp> apps = records<RuApp>(co_await std::move(answered));
    // As with the relays, an app without a package name is left out quietly.
    apps.removeIf([](const RuApp& app) { return app.package.isEmpty(); });
    co_return apps;
}

QCoro::Task<BillingDevice> BillingApiService::registerDevice(QString clientId, std::optional<QString> deviceFingerprint,
                                                             QString name, bool secondaryAccount,
                                                             std::optional<QString> platform)
{
    // The two fixed keys are always sent; the ones below are added only when they apply, so the
    // server sees a missing key and not null or false.
    Json body{{"client_id", clientId}, {"name", name}};
    if (platform)
        body["platform"] = *platform;
    // An empty fingerprint counts as none, whereas a platform that is set is sent even if empty.
    if (deviceFingerprint && !deviceFingerprint->isEmpty())
        body["device_fingerprint"] = *deviceFingerprint;
    if (secondaryAccount)
        body["secondary_account"] = true;
    auto answered = _transport.post(QStringLiteral("/app/devices"), body);
    co_return BillingDevice::fromJson(co_await std::move(answered));
}

QCoro::Task<BillingDevice> BillingApiService::getDeviceStatus(QString clientId)
{
    auto answered = _transport.get(QStringLiteral("/app/devices/") + clientId);
    co_return BillingDevice::fromJson(co_await std::move(answered));
}

QCoro::Task<QString> BillingApiService::provisionDeviceOnNode(QString clientId, qint64 nodeId)
{
    // The path already says everything, so the body is just an empty object.
    auto answered =
        _transport.post(QStringLiteral("/app/devices/%1/node/%2/provision").arg(clientId).arg(nodeId), Json::object());
    co_return requiredTextOf(co_await std::move(answered), "config");
}

QCoro::Task<QString> BillingApiService::reprovisionDevice(QString clientId)
{
    auto answered = _transport.post(QStringLiteral("/app/devices/%1/reprovision").arg(clientId), Json::object());
    co_return requiredTextOf(co_await std::move(answered), "config");
}

QCoro::Task<BillingAccount> BillingApiService::getAccount(QString clientId)
{
    auto answered = _transport.get(accountPath(clientId));
    co_return BillingAccount::fromJson(co_await std::move(answered));
}

// Sends only the settings that are set; an empty string is a value and is sent, nullopt means the
// setting is not mentioned. Returns the "fs_dav_secret" of the answer.
QCoro::Task<std::optional<QString>> BillingApiService::updateFsSettings(QString clientId,
                                                                        std::optional<QString> fsPassword,
                                                                        std::optional<QString> preferredFsRelay,
                                                                        std::optional<QString> uiLocale)
{
    Json body = Json::object();
    if (fsPassword)
        body["fs_password"] = *fsPassword;
    if (uiLocale)
        body["ui_locale"] = *uiLocale;
    if (preferredFsRelay)
        body["preferred_fs_relay"] = *preferredFsRelay;
    // Nothing to change means no request. The caller gets nullopt, the same result as for an
    // answer without a secret.
    if (body.empty())
        co_return std::nullopt;
    auto answered = _transport.post(accountPath(clientId, QStringLiteral("/fs-settings")), body);
    const Json answer = co_await std::move(answered);
    co_return JsonFields(answer, QStringLiteral("answer")).optionalText("fs_dav_secret");
}

QCoro::Task<BillingAccountDevice> BillingApiService::renameDevice(QString clientId, qint64 deviceId, QString name)
{
    auto answered =
        _transport.patch(accountPath(clientId, QStringLiteral("/devices/%1").arg(deviceId)), Json{{"name", name}});
    // The record is the server's view after the change, so its name need not be the one passed in.
    co_return BillingAccountDevice::fromJson(co_await std::move(answered));
}

QCoro::Task<void> BillingApiService::deleteDevice(QString clientId, qint64 deviceId)
{
    auto removed = _transport.remove(accountPath(clientId, QStringLiteral("/devices/%1").arg(deviceId)));
    co_await std::move(removed);
}

QCoro::Task<void> BillingApiService::deleteAccount(QString clientId)
{
    auto removed = _transport.remove(accountPath(clientId));
    co_await std::move(removed);
}

QCoro::Task<QString> BillingApiService::cabinetLoginUrl(QString clientId)
{
    auto answered = _transport.post(accountPath(clientId, QStringLiteral("/cabinet-login-token")), Json::object());
    co_return requiredTextOf(co_await std::move(answered), "login_url");
}

QCoro::Task<void> BillingApiService::logout(QString clientId)
{
    auto answered = _transport.post(accountPath(clientId, QStringLiteral("/logout")), Json::object());
    // The answer's content is not used, but the await is needed: it holds the caller until the
    // server has answered and lets a failure through.
    co_await std::move(answered);
}

QCoro::Task<void> BillingApiService::setPassword(QString clientId, QString password)
{
    auto answered = _transport.post(accountPath(clientId, QStringLiteral("/password")), Json{{"password", password}});
    co_await std::move(answered);
}

QCoro::Task<bool> BillingApiService::emailCredentials(QString clientId, QString password)
{
    // Starts as an object because it may be sent without keys; a default Json would go out as
    // null.
    Json body = Json::object();
    if (!password.isEmpty())
        body["password"] = password;
    auto answered = _transport.post(accountPath(clientId, QStringLiteral("/email-credentials")), body);
    const Json answer = co_await std::move(answered);
    // Only a JSON true counts. A missing "sent" compares as null, and neither 1 nor "true" equals
    // true, so all of these give false.
    co_return answer.value("sent", Json()) == true;
}

QCoro::Task<void> BillingApiService::setContactEmail(QString clientId, QString email)
{
    auto answered =
        _transport.post(accountPath(clientId, QStringLiteral("/set-contact-email")), Json{{"email", email}});
    co_await std::move(answered);
}

QCoro::Task<RecoverBoundResult> BillingApiService::recoverBound(QString clientId)
{
    auto answered = _transport.post(accountPath(clientId, QStringLiteral("/recover-bound")), Json::object());
    co_return RecoverBoundResult::fromJson(co_await std::move(answered));
}

// Hands the connections back as raw JSON, so keys this client does not know survive until
// putWebDavConnections sends them again.
QCoro::Task<nlohmann::ordered_json> BillingApiService::getWebDavConnections(QString clientId)
{
    auto answered = _transport.getList(accountPath(clientId, QStringLiteral("/webdav-connections")));
    const Json list = co_await std::move(answered);
    // Checks only that each element is an object; what is inside is left to the caller. One wrong
    // element rejects the list.
    for (const Json& element : list) {
        if (!element.is_object())
            throw JsonTypeError(QStringLiteral("a saved WebDAV connection must be a JSON object"));
    }
    co_return list;
}

QCoro::Task<void> BillingApiService::putWebDavConnections(QString clientId, nlohmann::ordered_json connections)
{
    // The whole list goes under one key. It can be moved because the parameter belongs to this
    // coroutine.
    auto answered = _transport.put(accountPath(clientId, QStringLiteral("/webdav-connections")),
                                   Json{{"connections", std::move(connections)}});
    co_await std::move(answered);
}

QCoro::Task<AppLoginResult> BillingApiService::appLogin(QString clientId, QString email, QString password)
{
    auto answered = _transport.post(QStringLiteral("/app/login"),
                                    Json{{"client_id", clientId}, {"email", email}, {"password", password}});
    co_return AppLoginResult::fromJson(co_await std::move(answered));
}

QCoro::Task<LinkIdentityResult> BillingApiService::createAccount(QString clientId, QString password, QString username)
{
    Json body{{"client_id", clientId}};
    // An empty username or password is left out of the body, so the server can tell that none was
    // chosen.
    if (!username.isEmpty())
        body["username"] = username;
    body["from_google"] = false;
    if (!password.isEmpty())
        body["password"] = password;
    auto answered = _transport.post(QStringLiteral("/app/account/create"), body);
    co_return LinkIdentityResult::fromJson(co_await std::move(answered));
}

QCoro::Task<QString> BillingApiService::suggestLogin()
{
    auto answered = _transport.get(QStringLiteral("/app/suggest-login"));
    const Json answer = co_await std::move(answered);
    // Unlike requiredTextOf this allows a missing key, so callers have to expect an empty
    // suggestion.
    co_return JsonFields(answer, QStringLiteral("answer")).text("login", QString());
}

QCoro::Task<LinkIdentityResult> BillingApiService::linkIdentityByCode(QString clientId, QString code)
{
    auto answered =
        _transport.post(QStringLiteral("/app/identity/link-by-code"), Json{{"client_id", clientId}, {"code", code}});
    co_return LinkIdentityResult::fromJson(co_await std::move(answered));
}

QCoro::Task<std::optional<QString>> BillingApiService::confirmLogin(QString token)
{
    auto answered = _transport.post(QStringLiteral("/auth/confirm-login"), Json{{"token", token}});
    const Json answer = co_await std::move(answered);
    // A confirmation can succeed without naming an email; nullopt is therefore not a failure,
    // which would have thrown at the await.
    co_return JsonFields(answer, QStringLiteral("answer")).optionalText("email");
}

QCoro::Task<ContactChangeResult> BillingApiService::confirmContactChange(QString token)
{
    auto answered = _transport.post(QStringLiteral("/auth/confirm-contact-change"), Json{{"token", token}});
    co_return ContactChangeResult::fromJson(co_await std::move(answered));
}

QCoro::Task<void> BillingApiService::forgotPassword(QString email)
{
    auto answered = _transport.post(QStringLiteral("/auth/forgot"), Json{{"email", email}});
    co_await std::move(answered);
}

// Both parameters are QString with the password first, so swapped arguments would compile and be
// sent under the wrong keys.
QCoro::Task<void> BillingApiService::resetPassword(QString password, QString token)
{
    auto answered = _transport.post(QStringLiteral("/auth/reset"), Json{{"token", token}, {"password", password}});
    co_await std::move(answered);
}

// Begins a link shown on this device. The returned code and secret are both needed by linkPoll, so
// the caller has to keep the record while it polls.
QCoro::Task<AppLinkCode> BillingApiService::linkRequest(QString clientId, QString deviceName)
{
    Json body{{"client_id", clientId}};
    if (!deviceName.isEmpty())
        body["device_name"] = deviceName;
    // The platform is fixed here and in linkClaim; unlike registerDevice, the caller cannot choose
    // it.
    body["platform"] = "macos";
    auto answered = _transport.post(QStringLiteral("/app/link/request"), body);
    co_return AppLinkCode::fromJson(co_await std::move(answered));
}

QCoro::Task<AppLinkCode> BillingApiService::linkOffer(QString clientId)
{
    auto answered = _transport.post(QStringLiteral("/app/link/offer"), Json{{"client_id", clientId}});
    co_return AppLinkCode::fromJson(co_await std::move(answered));
}

// Asks once and returns; repeating the call and stopping when the code expires is up to the
// caller.
QCoro::Task<AppLinkPoll> BillingApiService::linkPoll(QString code, QString secret)
{
    // Both values travel in the query and are encoded one by one, so an "&" or "=" inside them
    // cannot split it: "a&b" is sent as a%26b.
    auto answered = _transport.get(QStringLiteral("/app/link/poll?code=") + queryComponent(code) +
                                   QStringLiteral("&secret=") + queryComponent(secret));
    co_return AppLinkPoll::fromJson(co_await std::move(answered));
}

QCoro::Task<AppLinkInfo> BillingApiService::linkInfo(QString code)
{
    auto answered = _transport.get(QStringLiteral("/app/link/info?code=") + queryComponent(code));
    co_return AppLinkInfo::fromJson(co_await std::move(answered));
}

// Completes a link with a code and returns a full sign-in, so an answer without the tokens throws
// in AppLoginResult::fromJson.
QCoro::Task<AppLoginResult> BillingApiService::linkClaim(QString clientId, QString code, QString deviceName)
{
    Json body{{"code", code}, {"client_id", clientId}};
    if (!deviceName.isEmpty())
        body["device_name"] = deviceName;
    body["platform"] = "macos";
    auto answered = _transport.post(QStringLiteral("/app/link/claim"), body);
    co_return AppLoginResult::fromJson(co_await std::move(answered));
}

// Sends the code and client id as linkClaim does, but no platform, and gets back only a device
// name, empty when the answer has none.
QCoro::Task<QString> BillingApiService::linkApprove(QString clientId, QString code, QString deviceName)
{
    Json body{{"code", code}, {"client_id", clientId}};
    if (!deviceName.isEmpty())
        body["device_name"] = deviceName;
    auto answered = _transport.post(QStringLiteral("/app/link/approve"), body);
    const Json answer = co_await std::move(answered);
    co_return JsonFields(answer, QStringLiteral("answer")).text("device_name", QString());
}

// Returns normally even when the request fails, so the caller cannot take its return as proof that
// the server recorded the rejection.
QCoro::Task<void> BillingApiService::linkReject(QString code)
{
    try {
        auto answered = _transport.post(QStringLiteral("/app/link/reject"), Json{{"code", code}});
        co_await std::move(answered);
    } catch (const std::exception& e) {
        // The other device's code simply expires.
        qCDebug(lcNet, "link reject dropped: %s", e.what());
    }
}

} // namespace orbvane
