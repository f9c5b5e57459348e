/*
 * Converts a Shadowsocks server to and from JSON and to text. One constexpr table pairs each key
 * with a member pointer, and all three conversions hand it to the shared record helpers, so they
 * cannot disagree on names or order.
 */
#include "core/models/shadowsocks_server.h"

#include "core/models/record_fields.h"

namespace orbvane {

namespace {

// Every entry is required: an object without "port" makes fromJson throw rather than read as port
// 0.
constexpr RecordFields kShadowsocksServerFields{
    "ShadowsocksServer",
    "Server.shadowsocks",
    requiredField("id", &ShadowsocksServer::id),
    requiredField("name", &ShadowsocksServer::name),
    requiredField("address", &ShadowsocksServer::address),
    requiredField("port", &ShadowsocksServer::port),
    requiredField("method", &ShadowsocksServer::method),
    requiredField("password", &ShadowsocksServer::password),
};

} // namespace

nlohmann::ordered_json ShadowsocksServer::toJson() const
{
    return recordToJson(kShadowsocksServerFields, *this);
}

ShadowsocksServer ShadowsocksServer::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kShadowsocksServerFields, json);
}

QString ShadowsocksServer::toString() const
{
    return recordToText(kShadowsocksServerFields, *this);
}

} // namespace orbvane
