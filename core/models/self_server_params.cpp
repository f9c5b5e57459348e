/*
 * Binds the settings to one field table that drives writing, reading, diagnostic text and hashing,
 * so a new member needs a row there to take part in them.
 */
#include "core/models/self_server_params.h"

#include "core/models/record_fields.h"

namespace orbvane {

namespace {

// No row is required, so an empty object reads as the defaults, with port 443. keptOutOfText()
// affects the text form only: the private key is still written to JSON and hashed.
constexpr RecordFields kSelfServerParamsFields{
    "SelfServerParams",
    field("uuid", &SelfServerParams::uuid),
    field("privateKey", &SelfServerParams::privateKey).keptOutOfText(),
    field("publicKey", &SelfServerParams::publicKey),
    field("shortId", &SelfServerParams::shortId),
    field("port", &SelfServerParams::port),
    field("decoy", &SelfServerParams::decoy),
    field("name", &SelfServerParams::name),
    field("allowLan", &SelfServerParams::allowLan),
    field("lanSubnet", &SelfServerParams::lanSubnet),
};

} // namespace

bool SelfServerParams::isComplete() const
{
    // An empty shortId does not count as incomplete.
    return !uuid.isEmpty() && !privateKey.isEmpty() && !publicKey.isEmpty();
}

nlohmann::ordered_json SelfServerParams::toJson() const
{
    return recordToJson(kSelfServerParamsFields, *this);
}

SelfServerParams SelfServerParams::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kSelfServerParamsFields, json);
}

QString SelfServerParams::toString() const
{
    return recordToText(kSelfServerParamsFields, *this);
}

size_t qHash(const SelfServerParams& params, size_t seed)
{
    return recordHash(kSelfServerParamsFields, params, seed);
}

} // namespace orbvane
