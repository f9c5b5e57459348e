/*
 * Stores the WireGuard server's settings with its peers and derives tunnel addresses from the
 * subnet. The server address and the peer addresses share prefix(), so they stay in one range.
 * Conversions run over one field table, and decode() passes read errors on to the caller.
 */
#include "core/models/self_server_wg_params.h"

#include "core/models/record_fields.h"
#include "core/util/format_error.h"
#include "core/util/json_text.h"

#include <QSet>

namespace orbvane {

namespace {

// The mark hides only the server's own private key; each peer in the list is shown through its own
// toString().
constexpr RecordFields kSelfServerWgParamsFields{
    "SelfServerWgParams",
    field("privateKey", &SelfServerWgParams::privateKey).keptOutOfText(),
    field("publicKey", &SelfServerWgParams::publicKey),
    field("subnet", &SelfServerWgParams::subnet),
    field("port", &SelfServerWgParams::port),
    field("mtu", &SelfServerWgParams::mtu),
    field("name", &SelfServerWgParams::name),
    field("allowLan", &SelfServerWgParams::allowLan),
    field("lanSubnet", &SelfServerWgParams::lanSubnet),
    field("peers", &SelfServerWgParams::peers),
};

} // namespace

bool SelfServerWgParams::isComplete() const
{
    return !privateKey.isEmpty() && !publicKey.isEmpty();
}

QString SelfServerWgParams::prefix() const
{
    const auto parts = subnet.section(QLatin1Char('/'), 0, 0).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return QStringLiteral("10.66.0");
    return parts.mid(0, 3).join(QLatin1Char('.'));
}

QString SelfServerWgParams::serverAddress() const
{
    return prefix() + QStringLiteral(".1");
}

QString SelfServerWgParams::serverAddressCidr() const
{
    // The server always takes a /24, whatever the subnet's length.
    return serverAddress() + QStringLiteral("/24");
}

QString SelfServerWgParams::nextPeerAddress() const
{
    // Addresses are matched as exact text, so a peer counts as holding one only when it is stored
    // in the bare dotted form.
    QSet<QString> taken;
    for (const auto& peer : peers)
        taken.insert(peer.address);
    const auto base = prefix();
    // Starts at 2 because .1 is the server, and stops at 254 because .255 is the broadcast address
    // of a /24. With .2 and .4 held the result is .3, so gaps are filled first.
    for (int i = 2; i <= 254; ++i) {
        const auto candidate = base + QLatin1Char('.') + QString::number(i);
        if (!taken.contains(candidate))
            return candidate;
    }
    return {};
}

nlohmann::ordered_json SelfServerWgParams::toJson() const
{
    return recordToJson(kSelfServerWgParamsFields, *this);
}

SelfServerWgParams SelfServerWgParams::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kSelfServerWgParamsFields, json);
}

QString SelfServerWgParams::encode() const
{
    return fromStd(toJson().dump());
}

SelfServerWgParams SelfServerWgParams::decode(const QString& text)
{
    const auto json = parseJson(text);
    if (!json)
        throw FormatError(QStringLiteral("WireGuard server settings are not JSON"));
    return fromJson(*json);
}

QString SelfServerWgParams::toString() const
{
    return recordToText(kSelfServerWgParamsFields, *this);
}

size_t qHash(const SelfServerWgParams& params, size_t seed)
{
    return recordHash(kSelfServerWgParamsFields, params, seed);
}

} // namespace orbvane
