#include "core/models/self_server_wg_params.h"

#include "core/models/json_conversion_error.h"
#include "core/models/json_fields.h"
#include "core/util/format_error.h"
#include "core/util/json_qstring.h"
#include "core/util/json_text.h"

#include <QHashFunctions>
#include <QSet>
#include <QStringList>

namespace orbvane {

bool SelfServerWgParams::isComplete() const
{
    return !privateKey.isEmpty() && !publicKey.isEmpty();
}

QString SelfServerWgParams::prefix() const
{
    const auto parts = subnet.section(QLatin1Char('/'), 0, 0).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return QStringLiteral("10.66.0");
    return parts.mid(0, 3).join(QLatin1Char('.'));
}

QString SelfServerWgParams::serverAddress() const
{
    return prefix() + QStringLiteral(".1");
}

QString SelfServerWgParams::serverAddressCidr() const
{
    // The server always takes a /24, whatever the subnet's length.
    return serverAddress() + QStringLiteral("/24");
}

QString SelfServerWgParams::nextPeerAddress() const
{
    QSet<QString> taken;
    for (const auto& peer : peers)
        taken.insert(peer.address);
    const auto base = prefix();
    for (int i = 2; i <= 254; ++i) {
        const auto candidate = base + QLatin1Char('.') + QString::number(i);
        if (!taken.contains(candidate))
            return candidate;
    }
    return {};
}

nlohmann::ordered_json SelfServerWgParams::toJson() const
{
    nlohmann::ordered_json json;
    json["privateKey"] = privateKey;
    json["publicKey"] = publicKey;
    json["subnet"] = subnet;
    json["port"] = port;
    json["mtu"] = mtu;
    json["name"] = name;
    json["allowLan"] = allowLan;
    json["lanSubnet"] = lanSubnet;
    auto array = nlohmann::ordered_json::array();
    for (const auto& peer : peers)
        array.push_back(peer.toJson());
    json["peers"] = std::move(array);
    return json;
}

SelfServerWgParams SelfServerWgParams::fromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("SelfServerWgParams"));
    const SelfServerWgParams defaults;
    SelfServerWgParams params;
    params.privateKey = fields.text("privateKey", defaults.privateKey);
    params.publicKey = fields.text("publicKey", defaults.publicKey);
    params.subnet = fields.text("subnet", defaults.subnet);
    params.port = fields.integer("port", defaults.port);
    params.mtu = fields.integer("mtu", defaults.mtu);
    params.name = fields.text("name", defaults.name);
    params.allowLan = fields.boolean("allowLan", defaults.allowLan);
    params.lanSubnet = fields.text("lanSubnet", defaults.lanSubnet);
    const auto& peers = fields.raw("peers");
    if (!peers.is_null() && !peers.is_array())
        throw JsonTypeError(QStringLiteral("SelfServerWgParams: \"peers\" must be a list"));
    if (peers.is_array()) {
        for (const auto& peer : peers) {
            if (peer.is_object())
                params.peers.append(WgPeer::fromJson(peer));
        }
    }
    return params;
}

QString SelfServerWgParams::encode() const
{
    return fromStd(toJson().dump());
}

SelfServerWgParams SelfServerWgParams::decode(const QString& text)
{
    const auto json = parseJson(text);
    if (!json)
        throw FormatError(QStringLiteral("WireGuard server settings are not JSON"));
    return fromJson(*json);
}

QString SelfServerWgParams::toString() const
{
    QStringList peerTexts;
    for (const auto& peer : peers)
        peerTexts.append(peer.toString());
    return QStringLiteral("SelfServerWgParams(publicKey: ") + publicKey + QStringLiteral(", subnet: ") + subnet +
           QStringLiteral(", port: ") + QString::number(port) + QStringLiteral(", mtu: ") + QString::number(mtu) +
           QStringLiteral(", name: ") + name + QStringLiteral(", allowLan: ") +
           (allowLan ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", lanSubnet: ") + lanSubnet +
           QStringLiteral(", peers: [") + peerTexts.join(QStringLiteral(", ")) + QStringLiteral("])");
}

size_t qHash(const SelfServerWgParams& params, size_t seed)
{
    seed = qHashMulti(seed, params.privateKey, params.publicKey, params.subnet, params.port, params.mtu, params.name,
                      params.allowLan, params.lanSubnet);
    for (const auto& peer : params.peers)
        seed = qHash(peer, seed);
    return seed;
}

} // namespace orbvane
