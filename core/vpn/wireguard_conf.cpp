#include "core/vpn/wireguard_conf.h"

#include "core/util/format_error.h"
#include "core/vpn/link_text.h"

#include <QHash>

namespace orbvane {

namespace {

using Table = QHash<QString, QString>;

struct ConfTables {
    Table interface;
    Table peer;
};

ConfTables readTables(const QString& text)
{
    ConfTables tables;
    Table* current = nullptr;
    int peerSections = 0;
    for (const auto& rawLine : text.split(QLatin1Char('\n'))) {
        const auto line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            QString section = line;
            section.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            section = section.toLower();
            if (section == QLatin1String("interface"))
                current = &tables.interface;
            else if (section == QLatin1String("peer"))
                current = ++peerSections == 1 ? &tables.peer : nullptr;
            else
                current = nullptr;
            continue;
        }
        const auto eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !current)
            continue;
        current->insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    return tables;
}

std::optional<QString> valueOf(const Table& table, const char* key)
{
    const auto it = table.constFind(QLatin1String(key));
    return it == table.cend() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<int> intOf(const Table& table, const char* key)
{
    const auto value = valueOf(table, key);
    return value ? parseDecimalInt(*value) : std::nullopt;
}

} // namespace

WireGuardServer parseWireGuardConf(const QString& text, const std::optional<QString>& overrideName)
{
    const auto tables = readTables(text);
    const auto privateKey = valueOf(tables.interface, "privatekey");
    const auto publicKey = valueOf(tables.peer, "publickey");
    const auto endpoint = valueOf(tables.peer, "endpoint");
    if (!privateKey || !publicKey || !endpoint)
        throw FormatError(QStringLiteral("В .conf отсутствует PrivateKey / PublicKey / Endpoint"));

    auto parts = endpoint->split(QLatin1Char(':'));
    if (parts.size() < 2)
        throw FormatError(QStringLiteral("Endpoint должен быть host:port"));
    const auto port = parseDecimalInt(parts.takeLast());
    if (!port)
        throw FormatError(QStringLiteral("Порт в Endpoint не является числом"));
    const auto host = parts.join(QLatin1Char(':'));

    WireGuardServer server;
    server.id = newServerId();
    server.name = overrideName.value_or(host);
    server.address = host;
    server.port = *port;
    server.privateKey = *privateKey;
    server.peerPublicKey = *publicKey;
    server.preSharedKey = nonEmpty(valueOf(tables.peer, "presharedkey"));
    server.localAddresses = splitCsv(valueOf(tables.interface, "address"), {QStringLiteral("10.0.0.2/32")});
    server.allowedIps =
        splitCsv(valueOf(tables.peer, "allowedips"), {QStringLiteral("0.0.0.0/0"), QStringLiteral("::/0")});
    server.dns = splitCsv(valueOf(tables.interface, "dns"), {});
    server.mtu = intOf(tables.interface, "mtu");
    server.persistentKeepalive = intOf(tables.peer, "persistentkeepalive");
    return server;
}

} // namespace orbvane
