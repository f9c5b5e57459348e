/*
 * Converts the file server settings to and from JSON and to text through one shared field table.
 */
#include "core/fileserver/file_server_config.h"

#include "core/models/record_fields.h"

namespace orbvane {
namespace {

// A field added to the struct needs an entry here too, or the conversions below pass over it.
constexpr RecordFields kFileServerConfigFields{
    "FileServerConfig",
    field("rootPath", &FileServerConfig::rootPath),
    field("username", &FileServerConfig::username),
    field("password", &FileServerConfig::password).keptOutOfText(),
    field("port", &FileServerConfig::port),
    field("remoteEnabled", &FileServerConfig::remoteEnabled),
    field("remoteAutoOffMinutes", &FileServerConfig::remoteAutoOffMinutes),
    field("readOnly", &FileServerConfig::readOnly),
};

} // namespace

bool FileServerConfig::isConfigured() const
{
    // The username and port are not tested, since both have defaults in the struct.
    return !rootPath.isEmpty() && !password.isEmpty();
}

nlohmann::ordered_json FileServerConfig::toJson() const
{
    return recordToJson(kFileServerConfigFields, *this);
}

FileServerConfig FileServerConfig::fromJson(const nlohmann::ordered_json& json)
{
    return recordFromJson(kFileServerConfigFields, json);
}

QString FileServerConfig::toString() const
{
    return recordToText(kFileServerConfigFields, *this);
}

} // namespace orbvane
