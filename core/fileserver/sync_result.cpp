#include "core/fileserver/sync_result.h"

#include <algorithm>

namespace orbvane {

nlohmann::ordered_json SyncResult::toJson() const
{
    QStringList paths(manifest.begin(), manifest.end());
    std::sort(paths.begin(), paths.end());
    auto list = nlohmann::ordered_json::array();
    for (const QString& path : paths) {
        list.push_back(path.toStdString());
    }
    nlohmann::ordered_json json;
    json["ok"] = ok;
    json["forbidden"] = forbidden;
    json["uploaded"] = uploaded;
    json["downloaded"] = downloaded;
    json["deleted"] = deleted;
    json["manifest"] = list;
    return json;
}

} // namespace orbvane
