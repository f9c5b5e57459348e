/*
 * Builds an InstalledApp from the runner's map and writes one out as JSON, text or a hash. Reading
 * runs each value through a kind check and then a presence check, so both a wrong kind and a
 * missing key end in PlatformReplyError. The outputs share one field table.
 */
#include "core/vpn/installed_app.h"

#include "core/models/record_fields.h"
#include "core/vpn/platform_reply.h"
#include "core/vpn/platform_reply_error.h"

namespace orbvane {
namespace {

// A member left out here vanishes from JSON, text and hash, while the defaulted comparison still
// looks at it.
constexpr RecordFields kInstalledAppFields{
    "InstalledApp",
    field("packageName", &InstalledApp::packageName),
    field("appName", &InstalledApp::appName),
    field("uid", &InstalledApp::uid),
};

template <typename T>
T required(const std::optional<T>& value, const QString& key)
{
    // The reply readers give no value for null, and a key the map lacks reads as null too, so both
    // cases throw here with the key's name.
    if (!value)
        throw PlatformReplyError(QStringLiteral("InstalledApp: \"%1\" is missing").arg(key));
    return *value;
}

} // namespace

InstalledApp InstalledApp::fromMap(const QVariantMap& map)
{
    const auto where = [](const char* key) { return QStringLiteral("InstalledApp.") + QLatin1String(key); };
    InstalledApp app;
    app.packageName = required(replyText(map.value(QStringLiteral("packageName")), where("packageName")),
                               QStringLiteral("packageName"));
    app.appName =
        required(replyText(map.value(QStringLiteral("appName")), where("appName")), QStringLiteral("appName"));
    app.uid = required(replyInteger(map.value(QStringLiteral("uid")), where("uid")), QStringLiteral("uid"));
    // The result is dropped on purpose: the call is here for its throw when the value is, say, the
    // text "yes".
    replyBool(map.value(QStringLiteral("isSystem")), where("isSystem"));
    return app;
}

nlohmann::ordered_json InstalledApp::toJson() const
{
    return recordToJson(kInstalledAppFields, *this);
}

QString InstalledApp::toString() const
{
    return recordToText(kInstalledAppFields, *this);
}

size_t qHash(const InstalledApp& app, size_t seed)
{
    return recordHash(kInstalledAppFields, app, seed);
}

} // namespace orbvane
