#include "core/fileserver/indexed_sync_result.h"

namespace orbvane {

nlohmann::ordered_json IndexedSyncResult::toJson() const
{
    nlohmann::ordered_json json;
    json["uploaded"] = uploaded;
    json["downloaded"] = downloaded;
    json["deleted"] = deleted;
    json["conflicts"] = conflicts;
    json["failed"] = failed;
    auto perDevice = nlohmann::ordered_json::object();
    for (auto it = failuresPerDevice.begin(); it != failuresPerDevice.end(); ++it) {
        perDevice[it.key().toStdString()] = it.value();
    }
    json["failuresPerDevice"] = perDevice;
    auto lines = nlohmann::ordered_json::array();
    for (const QString& line : failureLines) {
        lines.push_back(line.toStdString());
    }
    json["failureLines"] = lines;
    return json;
}

} // namespace orbvane
