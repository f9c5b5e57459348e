/*
 * Turns a VMess share link into a server entry. The part after the scheme is base64-decoded and
 * parsed as JSON, and textOf then reads each value as text, so numbers and strings are handled
 * alike. Missing optional values get defaults, while a bad body, address or port throws a
 * ServerImportError with its own reason.
 */
#include "core/vpn/vmess_link.h"

#include "core/util/json_qstring.h"
#include "core/vpn/link_text.h"
#include "core/vpn/server_import_error.h"

#include <nlohmann/json.hpp>

namespace orbvane {

namespace {

// Generators disagree on types ("port": 443 or "443", "aid": 0 or "0"), so
// every value is read as its text.
QString textOf(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    if (it->is_string())
        return it->get<QString>();
    // A number comes back as its JSON text, so 443 and "443" give the same result.
    return QString::fromStdString(it->dump());
}

} // namespace

VmessServer parseVmessUri(const QString& link)
{
    const auto body = decodeLinkBase64(link.mid(int(std::char_traits<char>::length("vmess://"))));
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(body.toStdString());
    } catch (const nlohmann::json::exception&) {
        throw ServerImportError(ServerImportFailure::vmessNotJson);
    }
    // A body such as 42 or [1] is valid JSON but has no keys to read.
    if (!object.is_object())
        throw ServerImportError(ServerImportFailure::vmessNotObject);

    VmessServer server;
    server.id = newServerId();
    server.address = textOf(object, "add");
    // A missing or unreadable port becomes 0, which the next check refuses.
    server.port = parseDecimalInt(textOf(object, "port")).value_or(0);
    if (server.address.isEmpty() || server.port == 0)
        throw ServerImportError(ServerImportFailure::vmessNoAddress);
    if (!isUsablePort(server.port))
        throw ServerImportError(ServerImportFailure::vmessPortOutOfRange);
    const auto ps = textOf(object, "ps");
    server.name = ps.isEmpty() ? server.address + QLatin1Char(':') + QString::number(server.port) : ps;
    server.uuid = textOf(object, "id");
    server.alterId = parseDecimalInt(textOf(object, "aid")).value_or(0);
    const auto scy = textOf(object, "scy");
    server.cipher = scy.isEmpty() ? QStringLiteral("auto") : scy;
    const auto net = textOf(object, "net");
    server.network = net.isEmpty() ? QStringLiteral("tcp") : net;
    server.tls = textOf(object, "tls");
    const auto sni = textOf(object, "sni");
    // An absent name leaves the field at its initial value instead of storing an empty string.
    if (!sni.isEmpty())
        server.sni = sni;
    server.path = textOf(object, "path");
    server.host = textOf(object, "host");
    // The share format carries a gRPC service name in "path".
    server.serviceName = server.path;
    return server;
}

} // namespace orbvane
