/*
 * Turns the text of a WireGuard configuration into a WireGuardServer. The text is first read into
 * two tables, one for the interface and one for the first peer, with lower-case keys and the line
 * each value stood on. The required values and the endpoint are then checked, and only after that
 * is the server filled in, with defaults for absent networks. Input that cannot be used ends in a
 * ServerImportError, so no partly filled server is returned.
 */
#include "core/vpn/wireguard_conf.h"

#include "core/vpn/ip_prefix.h"
#include "core/vpn/link_text.h"
#include "core/vpn/server_import_error.h"

#include <QHash>

namespace orbvane {

namespace {

struct ConfValue {
    QString text;
    int line = 0; // counted from 1, for messages
};

using Table = QHash<QString, ConfValue>;

struct ConfTables {
    Table interface;
    Table peer;
};

// Walks the text line by line, with a pointer to the table that the current section fills. Lines
// before the first section, in an unknown section or without an equals sign are skipped without an
// error.
ConfTables readTables(const QString& text)
{
    ConfTables tables;
    Table* current = nullptr;
    int peerSections = 0;
    int lineNumber = 0;
    for (const auto& rawLine : text.split(QLatin1Char('\n'))) {
        // Counted before blank and comment lines are skipped, so the number matches the line in
        // the user's file.
        ++lineNumber;
        const auto line = rawLine.trimmed();
        // The line is already trimmed, so an indented comment is recognised too. Trimming also
        // removes the carriage return of a Windows line ending.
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
        // Splits at the first equals sign only, since base64 keys may end in one: "PublicKey =
        // abc=" gives the key "publickey" and the value "abc=".
        const auto eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !current)
            continue;
        current->insert(line.left(eq).trimmed().toLower(), ConfValue{line.mid(eq + 1).trimmed(), lineNumber});
    }
    return tables;
}

// The key must be passed in lower case, as readTables() stores it. A key written with nothing
// after the equals sign gives an empty string, not nullopt.
std::optional<QString> valueOf(const Table& table, const char* key)
{
    const auto it = table.constFind(QLatin1String(key));
    return it == table.cend() ? std::nullopt : std::optional<QString>(it->text);
}

// A number the engine takes as 0 to 65535. Words ("off") are no value; a
// number outside that range cannot be configured and fails the import.
std::optional<int> shortNumberOf(const Table& table, const char* key, ServerImportFailure outOfRange)
{
    const auto value = valueOf(table, key);
    if (!value || !isDecimalInteger(*value))
        return std::nullopt;
    // A decimal integer that parseDecimalInt() gives no value for counts as out of range, not as
    // absent. So 65535 is accepted, 65536 throws and "off" has already returned as no value.
    const auto number = parseDecimalInt(*value);
    if (!number || *number < 0 || *number > 65535)
        throw ServerImportError(outOfRange);
    return number;
}

// Addresses and networks of a comma list, each given its prefix length;
// the engine refuses a configuration holding one it cannot read.
QStringList networksOf(const Table& table, const char* key, const char* keyName, const QStringList& absent)
{
    // Looks the key up directly instead of through valueOf(), because the error below needs the
    // line number as well.
    const auto it = table.constFind(QLatin1String(key));
    if (it == table.cend())
        return absent;
    QStringList networks;
    for (const auto& item : splitCsv(it->text, absent)) {
        const auto network = withPrefixLength(item);
        // One unreadable item fails the whole import. The error carries the line, the item and the
        // key in its usual spelling, as the table holds it only in lower case.
        if (!network)
            throw ServerImportError(ServerImportFailure::wireGuardAddress,
                                    {QString::number(it->line), item, QLatin1String(keyName)});
        networks.push_back(*network);
    }
    return networks;
}

} // namespace

WireGuardServer parseWireGuardConf(const QString& text, const std::optional<QString>& overrideName)
{
    const auto tables = readTables(text);
    const auto privateKey = valueOf(tables.interface, "privatekey");
    const auto publicKey = valueOf(tables.peer, "publickey");
    const auto endpoint = valueOf(tables.peer, "endpoint");
    // Checked first because the endpoint is dereferenced below and the two keys when the server is
    // filled.
    if (!privateKey || !publicKey || !endpoint)
        throw ServerImportError(ServerImportFailure::wireGuardKeysMissing);

    // The port is what follows the last colon, so a host with colons of its own survives:
    // "a:b:51820" splits into three parts, takeLast() removes 51820, and joining the rest gives
    // "a:b".
    auto parts = endpoint->split(QLatin1Char(':'));
    // A single part means there was no colon, hence no port.
    if (parts.size() < 2)
        throw ServerImportError(ServerImportFailure::wireGuardEndpointForm);
    const auto port = parseDecimalInt(parts.takeLast());
    if (!port)
        throw ServerImportError(ServerImportFailure::wireGuardPortNotNumber);
    if (!isUsablePort(*port))
        throw ServerImportError(ServerImportFailure::wireGuardPortOutOfRange);
    // Must follow takeLast() above, or the port would be joined back into the host.
    const auto host = parts.join(QLatin1Char(':'));

    WireGuardServer server;
    server.id = newServerId();
    // An override that is given but empty is still used; the host stands in only for nullopt.
    server.name = overrideName.value_or(host);
    server.address = host;
    server.port = *port;
    server.privateKey = *privateKey;
    server.peerPublicKey = *publicKey;
    server.preSharedKey = nonEmpty(valueOf(tables.peer, "presharedkey"));
    server.localAddresses = networksOf(tables.interface, "address", "Address", {QStringLiteral("10.0.0.2/32")});
    // Without the key, the defaults cover all IPv4 and all IPv6 addresses, so the whole traffic
    // goes to the peer.
    server.allowedIps =
        networksOf(tables.peer, "allowedips", "AllowedIPs", {QStringLiteral("0.0.0.0/0"), QStringLiteral("::/0")});
    server.dns = splitCsv(valueOf(tables.interface, "dns"), {});
    // Stays without a value when the key is absent or holds a word; the same goes for the
    // keep-alive below.
    server.mtu = shortNumberOf(tables.interface, "mtu", ServerImportFailure::wireGuardMtuOutOfRange);
    server.persistentKeepalive =
        shortNumberOf(tables.peer, "persistentkeepalive", ServerImportFailure::wireGuardKeepaliveOutOfRange);
    return server;
}

} // namespace orbvane
