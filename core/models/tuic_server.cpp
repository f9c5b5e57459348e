/*
 * Turns a TUIC server into JSON or text and reads it back from JSON, with a single field table
 * driving all three directions through the shared record helpers.
 */
#include "core/models/tuic_server.h"

#include "core/models/record_fields.h"

namespace orbvane {

namespace {

// Six keys, id to password, are required. The rest fall back to the struct's initialisers: with
// "alpn" and "congestionControl" absent, the server reads as "h3" and "bbr", with insecure false.
constexpr RecordFields kTuicServerFields{
    "TuicServer",
    "Server.tuic",
    requiredField("id", &TuicServer::id),
    requiredField("name", &TuicServer::name),
    requiredField("address", &TuicServer::address),
    requiredField("port", &TuicServer::port),
    requiredField("uuid", &TuicServer::uuid),
    requiredField("password", &TuicServer::password),
    field("sni", &TuicServer::sni),
    field("congestionControl", &TuicServer::congestionControl),
    field("insecure", &TuicServer::insecure),
    field("alpn", &TuicServer::alpn),
};

} // namespace

nlohmann::ordered_json TuicServer::toJson() const
{
    return recordToJson(kTuicServerFields, *this);
}

TuicServer TuicServer::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kTuicServerFields, json);
}

QString TuicServer::toString() const
{
    return recordToText(kTuicServerFields, *this);
}

} // namespace orbvane
