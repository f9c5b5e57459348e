#include "core/selfserver/self_server_config.h"

#include "core/util/json_qstring.h"

#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;

// Letters, digits and "-._~" stay, a blank becomes "+", every other byte
// "%XX" in upper case.
QString queryComponent(const QString& text)
{
    QString encoded;
    for (const char byte : text.toUtf8()) {
        // A plain char may be negative for bytes from 0x80 up, which std::isalnum() must not be
        // given. A Cyrillic letter is two bytes in UTF-8 and so becomes two "%XX" groups.
        const auto c = static_cast<unsigned char>(byte);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
            encoded += QLatin1Char(static_cast<char>(c));
        else if (c == ' ')
            encoded += QLatin1Char('+');
        else
            encoded += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return encoded;
}

// Letters, digits and "-_.!~*'()" stay, every other byte (the blank too)
// "%XX" in upper case.
QString uriComponent(const QString& text)
{
    // Qt leaves letters, digits and "-._~" alone by itself, so the list names the additional
    // characters to keep.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!~*'()", {}, '%'));
}

} // namespace

QString generateShortId()
{
    unsigned char bytes[8];
    // RAND_bytes() reports success with 1 alone; after 0 or -1 the buffer must not be used as an
    // id.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no secure random bytes");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

QString buildSelfServerXrayConfig(const SelfServerParams& params)
{
    Json rule = Json::object();
    // The ordered JSON type keeps keys in the order they are assigned, so moving lines here
    // changes the text but not its meaning.
    rule["type"] = "field";
    // With the LAN open, loopback still stays closed: services that listen
    // only on this computer must not become reachable to link holders.
    rule["ip"] = Json::array({params.allowLan ? "127.0.0.0/8" : "geoip:private"});
    rule["outboundTag"] = "block";

    Json client = Json::object();
    client["id"] = params.uuid;
    // Flow, network and security must stay equal to the flow, type and security items of the share
    // link, or clients that import it cannot connect.
    client["flow"] = "xtls-rprx-vision";
    Json settings = Json::object();
    settings["clients"] = Json::array({client});
    settings["decryption"] = "none";

    Json reality = Json::object();
    reality["show"] = false;
    // Reality passes handshakes it does not recognise on to this host, so dest and serverNames
    // name the same decoy, which the link repeats as sni.
    reality["dest"] = params.decoy + QStringLiteral(":443");
    reality["xver"] = 0;
    reality["serverNames"] = Json::array({params.decoy});
    reality["privateKey"] = params.privateKey;
    reality["shortIds"] = Json::array({params.shortId});
    Json stream = Json::object();
    stream["network"] = "tcp";
    stream["security"] = "reality";
    stream["realitySettings"] = reality;
    stream["sockopt"] = Json{{"tcpMaxSeg", 1240}};

    Json inbound = Json::object();
    inbound["tag"] = "vless-in";
    inbound["listen"] = "0.0.0.0";
    inbound["port"] = params.port;
    inbound["protocol"] = "vless";
    inbound["settings"] = settings;
    inbound["streamSettings"] = stream;

    Json direct = Json::object();
    direct["tag"] = "direct";
    direct["protocol"] = "freedom";
    Json block = Json::object();
    block["tag"] = "block";
    block["protocol"] = "blackhole";
    Json routing = Json::object();
    routing["domainStrategy"] = "AsIs";
    routing["rules"] = Json::array({rule});

    Json config = Json::object();
    config["log"] = Json{{"loglevel", "warning"}};
    config["inbounds"] = Json::array({inbound});
    // Xray sends traffic that no rule matches to the first outbound, so "direct" must stay ahead
    // of "block".
    config["outbounds"] = Json::array({direct, block});
    config["routing"] = routing;
    return QString::fromStdString(config.dump(2));
}

QString bracketedHost(const QString& host)
{
    // Any colon counts as IPv6, so a host must come without a port: "2001:db8::1" becomes
    // "[2001:db8::1]", but "name:443" would be bracketed as well.
    return host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('['))
               ? QLatin1Char('[') + host + QLatin1Char(']')
               : host;
}

QString buildSelfServerVlessLink(const SelfServerParams& params, const QString& host,
                                 const std::optional<QString>& name)
{
    const QString display = name && !name->isEmpty() ? *name
                            : !params.name.isEmpty() ? params.name
                                                     : QString::fromUtf8(kDefaultSelfServerName);
    QList<QPair<QString, QString>> query{
        {QStringLiteral("type"), QStringLiteral("tcp")},
        {QStringLiteral("security"), QStringLiteral("reality")},
        {QStringLiteral("encryption"), QStringLiteral("none")},
        {QStringLiteral("flow"), QStringLiteral("xtls-rprx-vision")},
        {QStringLiteral("pbk"), params.publicKey},
        {QStringLiteral("fp"), QStringLiteral("chrome")},
        {QStringLiteral("sni"), params.decoy},
    };
    if (!params.shortId.isEmpty())
        query.append({QStringLiteral("sid"), params.shortId});
    if (!params.lanSubnet.isEmpty())
        query.append({QStringLiteral("lan"), params.lanSubnet});
    QStringList pairs;
    for (const auto& [key, value] : query)
        pairs.append(key + QLatin1Char('=') + queryComponent(value));
    // One arg() call with all five strings fills the places in a single pass. Chained calls could
    // take a "%" sequence inside an encoded value for a place marker.
    return QStringLiteral("vless://%1@%2:%3?%4#%5")
        .arg(uriComponent(params.uuid), bracketedHost(host), QString::number(params.port), pairs.join(QLatin1Char('&')),
             uriComponent(display));
}

} // namespace orbvane
