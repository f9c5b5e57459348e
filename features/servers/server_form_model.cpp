/*
 * Holds the form's values and turns them into a server. The constructor, set() and setValues() all
 * pass their values through view(), which derives the visible field groups and the host label, and
 * then publish the outcome, so visibility cannot drift from the values. build() reads the same
 * values, checks name, host and port, and chooses the builder by protocol. The edited server
 * itself is never changed; it serves as the base for the copy that build() returns.
 */
#include "features/servers/server_form_model.h"

#include <QUuid>

namespace orbvane {
namespace {

const QString kFormWireGuard = QStringLiteral("wireguard");
const QString kFormVless = QStringLiteral("vless");
const QString kFormReality = QStringLiteral("reality");
const QString kFormListSeparator = QStringLiteral(", ");

// The reverse of value_or(QString()) in formValuesOf(): an optional value shown as an empty field
// is stored as none again, not as an empty text.
std::optional<QString> formTextOrNone(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Without a server the struct's defaults stand. A WireGuard server keeps the default proto, which
// already names it; a kind without fields of its own fills only name, host and port.
ServerFormValues formValuesOf(const std::optional<Server>& server)
{
    ServerFormValues values;
    if (!server)
        return values;
    values.name = serverName(*server);
    values.host = serverAddress(*server);
    values.port = QString::number(serverPort(*server));
    if (const auto* wg = std::get_if<WireGuardServer>(&*server)) {
        values.wgPrivate = wg->privateKey;
        values.wgPeerPub = wg->peerPublicKey;
        values.wgAddress = wg->localAddresses.join(kFormListSeparator);
        values.wgDns = wg->dns.join(kFormListSeparator);
        values.wgPsk = wg->preSharedKey.value_or(QString());
    } else if (const auto* vless = std::get_if<VlessServer>(&*server)) {
        values.proto = kFormVless;
        values.vUuid = vless->uuid;
        values.vFlow = vless->flow;
        values.vSni = vless->sni.value_or(QString());
        values.vPbk = vless->publicKey.value_or(QString());
        values.vSid = vless->shortId.value_or(QString());
        values.vSecurity = vless->security;
        values.vNetwork = vless->network;
    }
    return values;
}

bool formHasProtocolFields(const std::optional<Server>& server)
{
    return !server || std::holds_alternative<WireGuardServer>(*server) || std::holds_alternative<VlessServer>(*server);
}

} // namespace

const QList<ServerFormField>& serverFormFields()
{
    using V = ServerFormValues;
    // The member pointers let a caller read, write or look up a value without a branch for each
    // name; the form widget finds its fields' object names here.
    static const QList<ServerFormField> fields{
        {"proto", &V::proto},         {"name", &V::name},           {"host", &V::host},
        {"port", &V::port},           {"wgPrivate", &V::wgPrivate}, {"wgPeerPub", &V::wgPeerPub},
        {"wgAddress", &V::wgAddress}, {"wgDns", &V::wgDns},         {"wgPsk", &V::wgPsk},
        {"vUuid", &V::vUuid},         {"vFlow", &V::vFlow},         {"vSni", &V::vSni},
        {"vPbk", &V::vPbk},           {"vSid", &V::vSid},           {"vSecurity", &V::vSecurity},
        {"vNetwork", &V::vNetwork},
    };
    return fields;
}

ServerFormModel::ServerFormModel(AppLocalizations texts, std::optional<Server> edited, QObject* parent)
    : ValueNotifier(View(), parent), _texts(std::move(texts)), _edited(std::move(edited))
{
    // The base class starts with a default View, which has no host label and knows nothing of the
    // edited server, so the real first state is published here.
    publish(view(formValuesOf(_edited)));
}

void ServerFormModel::set(QString ServerFormValues::*field, const QString& value)
{
    ServerFormValues next = values();
    // A refused protocol publishes nothing. Any text but the two known ones would hide both field
    // groups, as view() matches these names exactly.
    if (field == &ServerFormValues::proto && (isEditing() || (value != kFormWireGuard && value != kFormVless)))
        return;
    next.*field = value;
    publish(view(std::move(next)));
}

void ServerFormModel::setValues(const ServerFormValues& values)
{
    ServerFormValues next = values;
    // Only the protocol is refused here: the current one is put back and the other values are
    // still taken over.
    if (isEditing() || (next.proto != kFormWireGuard && next.proto != kFormVless))
        next.proto = this->values().proto;
    publish(view(std::move(next)));
}

ServerFormView ServerFormModel::view(ServerFormValues values) const
{
    View view;
    // An edited server of another kind still carries the default proto "wireguard", so this check,
    // not the proto, keeps both groups hidden for it.
    const bool protocols = formHasProtocolFields(_edited);
    view.protoShown = protocols;
    view.protoEnabled = !isEditing();
    view.wireGuardFields = protocols && values.proto == kFormWireGuard;
    view.vlessFields = protocols && values.proto == kFormVless;
    view.realityFields = view.vlessFields && values.vSecurity == kFormReality;
    view.hostLabel = view.wireGuardFields ? _texts.serversFieldEndpointHost() : _texts.serversFieldAddress();
    // The values are moved last, because the lines above still read them.
    view.values = std::move(values);
    return view;
}

std::optional<int> ServerFormModel::parsePort(const QString& text)
{
    bool ok = false;
    // " 443 " gives 443. An empty text, "80a" and a number too large for int clear ok, while "0"
    // and "65536" fail the range check.
    const int port = text.trimmed().toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

QStringList ServerFormModel::csv(const QString& text, const QStringList& fallback)
{
    QStringList parts;
    // "a, ,b" gives a and b, while " , " leaves no part and gives the fallback.
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts.append(trimmed);
    }
    return parts.isEmpty() ? fallback : parts;
}

ServerFormModel::Build ServerFormModel::build() const
{
    const ServerFormValues& typed = values();
    const std::optional<int> port = parsePort(typed.port);
    // Name and address are stored as typed: a name of blanks is a name.
    if (typed.name.isEmpty() || typed.host.isEmpty() || !port)
        return {std::nullopt, _texts.serversFillFields()};
    // An edit keeps the stored id, so the result still stands for the same server; a new server
    // gets a random UUID.
    const QString id = _edited ? serverId(*_edited) : QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!formHasProtocolFields(_edited)) {
        Server server = *_edited;
        // The lambda is compiled for each kind in Server, so each must have name, address and port
        // members. It changes a copy, and whatever else the copy holds stays as stored.
        std::visit(
            [&](auto& kind) {
                kind.name = typed.name;
                kind.address = typed.host;
                kind.port = *port;
            },
            server);
        return {server, QString()};
    }
    // While editing, set() and setValues() hold the protocol fixed, so the builder chosen here
    // matches the stored kind.
    return {typed.proto == kFormVless ? buildVless(id, *port) : buildWireGuard(id, *port), QString()};
}

Server ServerFormModel::buildWireGuard(const QString& id, int port) const
{
    const ServerFormValues& typed = values();
    // Null when adding, and then the server starts from the struct's defaults. Otherwise the
    // stored server is copied first, so a value that is not overwritten below survives the edit.
    const auto* stored = _edited ? std::get_if<WireGuardServer>(&*_edited) : nullptr;
    WireGuardServer server = stored ? *stored : WireGuardServer();
    server.id = id;
    server.name = typed.name;
    server.address = typed.host;
    server.port = port;
    server.privateKey = typed.wgPrivate;
    server.peerPublicKey = typed.wgPeerPub;
    // Trimmed first, so a field of blanks means no pre-shared key; the two keys above are stored
    // exactly as typed.
    server.preSharedKey = formTextOrNone(typed.wgPsk.trimmed());
    // A cleared address field falls back to the default address, but a cleared DNS field gives an
    // empty list.
    server.localAddresses = csv(typed.wgAddress, {QStringLiteral("10.0.0.2/32")});
    server.dns = csv(typed.wgDns, {});
    return server;
}

Server ServerFormModel::buildVless(const QString& id, int port) const
{
    const ServerFormValues& typed = values();
    const auto* stored = _edited ? std::get_if<VlessServer>(&*_edited) : nullptr;
    // A new server: encryption "none", no fingerprint, empty path, host and
    // service name (the struct's defaults).
    VlessServer server = stored ? *stored : VlessServer();
    server.id = id;
    server.name = typed.name;
    server.address = typed.host;
    server.port = port;
    server.uuid = typed.vUuid;
    server.flow = typed.vFlow;
    server.network = typed.vNetwork;
    server.security = typed.vSecurity;
    server.sni = formTextOrNone(typed.vSni);
    // Kept from their fields whatever the security: switching it back
    // loses nothing.
    server.publicKey = formTextOrNone(typed.vPbk);
    // Not trimmed, unlike the WireGuard pre-shared key: only a truly empty field becomes none.
    server.shortId = formTextOrNone(typed.vSid);
    return server;
}

} // namespace orbvane
