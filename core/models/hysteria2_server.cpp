/*
 * Converts a server record to JSON and text, and back from JSON, through one field table that each
 * conversion shares.
 */
#include "core/models/hysteria2_server.h"

#include "core/models/record_fields.h"

namespace orbvane {

namespace {

// The order here follows the struct's declaration, which toJson() promises for its keys. The five
// required fields have no usable default, so an object without one is refused; the others may be
// missing and then keep the struct's defaults, such as no sni and insecure off.
constexpr RecordFields kHysteria2ServerFields{
    "Hysteria2Server",
    "Server.hysteria2",
    requiredField("id", &Hysteria2Server::id),
    requiredField("name", &Hysteria2Server::name),
    requiredField("address", &Hysteria2Server::address),
    requiredField("port", &Hysteria2Server::port),
    requiredField("password", &Hysteria2Server::password),
    field("sni", &Hysteria2Server::sni),
    field("insecure", &Hysteria2Server::insecure),
    field("obfs", &Hysteria2Server::obfs),
    field("obfsPassword", &Hysteria2Server::obfsPassword),
    field("upMbps", &Hysteria2Server::upMbps),
    field("downMbps", &Hysteria2Server::downMbps),
};

} // namespace

nlohmann::ordered_json Hysteria2Server::toJson() const
{
    return recordToJson(kHysteria2ServerFields, *this);
}

Hysteria2Server Hysteria2Server::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kHysteria2ServerFields, json);
}

QString Hysteria2Server::toString() const
{
    return recordToText(kHysteria2ServerFields, *this);
}

} // namespace orbvane
