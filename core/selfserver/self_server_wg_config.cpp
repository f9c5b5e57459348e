/*
 * Turns the stored parameters of the own WireGuard server into two texts: the JSON the server is
 * started with and the configuration a device imports. Both take keys, port and addresses from the
 * same parameters, so a change there outdates texts handed out before. The device text also
 * carries the home LAN in a comment, which lanSubnetFromWgConf() reads back on the importing side.
 */
#include "core/selfserver/self_server_wg_config.h"

#include "core/selfserver/own_server_values.h"
#include "core/selfserver/self_server_config.h"
#include "core/util/json_qstring.h"
#include "core/util/log_categories.h"

#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace orbvane {

using Json = nlohmann::ordered_json;

QString generateWgPresharedKey()
{
    unsigned char bytes[32];
    // RAND_bytes returns 1 on success only; on anything else the buffer must not become a key, so
    // the caller gets an exception.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no secure random bytes");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toBase64());
}

QString buildSelfServerWgConfig(const SelfServerWgParams& params)
{
    Json peers = Json::array();
    for (const WgPeer& peer : params.peers) {
        if (peer.publicKey.isEmpty() || peer.address.isEmpty())
            continue;
        Json entry = Json::object();
        entry["public_key"] = peer.publicKey;
        if (!peer.presharedKey.isEmpty())
            entry["pre_shared_key"] = peer.presharedKey;
        entry["allowed_ips"] = Json::array({peer.address + QStringLiteral("/32")});
        entry["persistent_keepalive_interval"] = 25;
        peers.push_back(entry);
    }
    Json endpoint = Json::object();
    endpoint["type"] = "wireguard";
    endpoint["tag"] = "wg-in";
    endpoint["system"] = true;
    endpoint["mtu"] = params.mtu;
    endpoint["address"] = Json::array({params.serverAddressCidr()});
    endpoint["listen_port"] = params.port;
    endpoint["private_key"] = params.privateKey;
    endpoint["peers"] = peers;

    Json log = Json::object();
    log["level"] = "warn";
    log["timestamp"] = true;
    Json direct = Json::object();
    direct["type"] = "direct";
    direct["tag"] = "direct";
    Json config = Json::object();
    config["log"] = log;
    config["endpoints"] = Json::array({endpoint});
    config["outbounds"] = Json::array({direct});
    config["route"] = Json{{"final", "direct"}};
    return QString::fromStdString(config.dump(2));
}

std::optional<QString> buildWgPeerConf(const SelfServerWgParams& params, const WgPeer& peer, const QString& host)
{
    // wg-quick runs what a line of the file tells it to (PostUp): no value
    // may add a line of its own.
    for (const QString* value : {&params.name, &params.lanSubnet, &params.subnet, &params.publicKey, &peer.name,
                                 &peer.privateKey, &peer.address, &peer.presharedKey, &host}) {
        // One bad value refuses the whole text; nothing is escaped or cut out.
        if (!isOneLineText(*value)) {
            qCWarning(lcVpn, "no device text: one of its values holds a line break or a control character");
            return std::nullopt;
        }
    }
    const QString serverName = params.name.isEmpty() ? QString::fromUtf8(kDefaultSelfServerName) : params.name;
    QStringList allowed;
    if (peer.fullTunnel) {
        allowed.append(QStringLiteral("0.0.0.0/0"));
    } else {
        if (!params.lanSubnet.isEmpty())
            allowed.append(params.lanSubnet);
        allowed.append(params.subnet);
    }
    QString text;
    const auto line = [&text](const QString& content) { text += content + QLatin1Char('\n'); };
    // Both names go in through one arg() call, so a "%2" inside the server name stays as typed.
    line(QStringLiteral("# Halvora Connect — %1 → %2").arg(serverName, peer.name));
    // Written even when the LAN is unknown; lanSubnetFromWgConf() passes over an empty value.
    line(QStringLiteral("# lan=") + params.lanSubnet);
    line(QStringLiteral("[Interface]"));
    line(QStringLiteral("PrivateKey = ") + peer.privateKey);
    line(QStringLiteral("Address = ") + peer.address + QStringLiteral("/32"));
    line(QStringLiteral("MTU = ") + QString::number(params.mtu));
    line(QString());
    line(QStringLiteral("[Peer]"));
    line(QStringLiteral("PublicKey = ") + params.publicKey);
    if (!peer.presharedKey.isEmpty())
        line(QStringLiteral("PresharedKey = ") + peer.presharedKey);
    // An IPv6 host must be in brackets, or its colons could not be told from the one before the
    // port.
    line(QStringLiteral("Endpoint = ") + bracketedHost(host) + QLatin1Char(':') + QString::number(params.port));
    line(QStringLiteral("AllowedIPs = ") + allowed.join(QStringLiteral(", ")));
    line(QStringLiteral("PersistentKeepalive = 25"));
    return text;
}

std::optional<QString> lanSubnetFromWgConf(const QString& text)
{
    // Only a comment that is nothing but "lan=" and the value: the line
    // above it holds the names, and a name may hold "lan=" too.
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        // Trimming also drops the "\r" of a text saved with CRLF line ends.
        const QString line = raw.trimmed();
        if (!line.startsWith(QLatin1Char('#')))
            continue;
        const QString comment = line.mid(1).trimmed();
        if (!comment.startsWith(QLatin1String("lan=")))
            continue;
        // Skips the four characters of "lan="; an empty value does not end the search, as a later
        // comment may still hold one.
        const QString value = comment.mid(4).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

} // namespace orbvane
