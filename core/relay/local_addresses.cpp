/*
 * Sorts a list of network interfaces into the addresses other devices can try. system() or
 * fromJsonText() supplies the list, enumerate() filters and orders it into a Record, and
 * directEndpoints() and lanHosts() cut that record down to "ip:port" texts or bare hosts. The
 * functions keep no state between calls.
 */
#include "core/relay/local_addresses.h"

#include "core/util/json_text.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace orbvane {
namespace {

bool startsWithAny(const QString& text, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

bool isUsable(const QString& address)
{
    return !QHostAddress(address).isLoopback() && LocalAddresses::isPrivateV4(address);
}

} // namespace

LocalAddresses::Record LocalAddresses::enumerate(const QList<Interface>& interfaces, quint16 port)
{
    const QString suffix = ':' + QString::number(port);
    QStringList home;
    QStringList lan;
    QStringList virtualNets;
    QStringList tunnel;
    for (const Interface& interface : interfaces) {
        // The prefixes below are lower case, so "vEthernet (WSL)" matches only after this
        // conversion.
        const QString name = interface.name.toLower();
        if (startsWithAny(name,
                          {"tun", "tap", "utun", "ppp", "ipsec", "wg", "rmnet", "ccmni", "pdp", "sit", "ip6tnl"})) {
            // Of the tunnel-like names only these four kinds are recorded; others, such as "ppp0"
            // or "rmnet0", are left out altogether and must not fall through to the LAN lists.
            if (!startsWithAny(name, {"tun", "utun", "wg", "ipsec"}))
                continue;
            for (const QString& address : interface.addresses)
                if (isUsable(address))
                    tunnel.append("t:" + address + suffix);
            continue;
        }
        // "br-" needs its hyphen: "br-1a2b" counts as virtual, while "br0" is sorted by its
        // address like a physical card.
        const bool virtualName =
            startsWithAny(name, {"vboxnet", "vmnet", "docker", "br-", "virbr", "veth", "vethernet"});
        for (const QString& address : interface.addresses) {
            if (!isUsable(address))
                continue;
            const QString entry = "http://" + address + suffix;
            if (virtualName || address.startsWith(QLatin1String("192.168.56.")))
                virtualNets.append(entry);
            else if (entry.startsWith(QLatin1String("http://192.168.")))
                home.append(entry);
            else
                lan.append(entry);
        }
    }
    return {home + lan + virtualNets, tunnel};
}

bool LocalAddresses::isPrivateV4(const QString& address)
{
    const QStringList parts = address.split('.');
    if (parts.size() != 4)
        return false;
    bool firstOk = false;
    bool secondOk = false;
    const int first = parts[0].toInt(&firstOk);
    const int second = parts[1].toInt(&secondOk);
    if (!firstOk || !secondOk)
        return false;
    return first == 10 || (first == 192 && second == 168) || (first == 172 && second >= 16 && second <= 31);
}

QStringList LocalAddresses::directEndpoints(const Record& record)
{
    QStringList endpoints;
    for (const QString& entry : record.lan)
        endpoints.append(QUrl(entry).authority());
    return endpoints + record.tunnel;
}

QStringList LocalAddresses::lanHosts(const Record& record)
{
    QStringList hosts;
    for (const QString& entry : record.lan)
        hosts.append(QUrl(entry).host());
    return hosts;
}

QList<LocalAddresses::Interface> LocalAddresses::system()
{
    QList<Interface> interfaces;
    for (const QNetworkInterface& network : QNetworkInterface::allInterfaces()) {
        if (!network.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        Interface interface {
            network.name(), {}
        };
        for (const QNetworkAddressEntry& entry : network.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                interface.addresses.append(entry.ip().toString());
        // An interface that is up but has no IPv4 address stays in the list with no addresses, and
        // enumerate() then adds nothing for it.
        interfaces.append(std::move(interface));
    }
    return interfaces;
}

QList<LocalAddresses::Interface> LocalAddresses::fromJsonText(const QString& text)
{
    const auto json = parseJson(text);
    if (!json || !json->is_array())
        throw std::invalid_argument("interfaces: a JSON array of {\"name\", \"addresses\"} is expected");
    QList<Interface> interfaces;
    for (const auto& item : *json) {
        // One bad entry rejects the whole text, so a caller never gets a partial list.
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string() || !item.contains("addresses") ||
            !item["addresses"].is_array())
            throw std::invalid_argument("interfaces: each entry needs a text \"name\" and a list \"addresses\"");
        Interface interface {
            fromStd(item["name"].get<std::string>()), {}
        };
        for (const auto& address : item["addresses"]) {
            if (!address.is_string())
                throw std::invalid_argument("interfaces: addresses are texts");
            interface.addresses.append(fromStd(address.get<std::string>()));
        }
        interfaces.append(std::move(interface));
    }
    return interfaces;
}

} // namespace orbvane
