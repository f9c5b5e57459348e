#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// A published version as the update manifest describes it.
struct UpdateInfo {
    qint64 versionCode = 0;
    QString versionName;
    QString url = defaultDownloadUrl();
    qint64 size = 0;
    std::optional<QString> sha256;
    // Set only on a beta release chosen over an older stable one.
    bool beta = false;

    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;

    // Reads a manifest object: every key optional, numbers truncated to
    // whole ones, null as absent. Throws FormatError for a value of another
    // kind ("versionCode" as text, for one).
    static UpdateInfo fromJson(const nlohmann::json& json);
    // Keys "versionCode", "versionName", "url", "size", "sha256", "beta".
    nlohmann::ordered_json toJson() const;
    QString toString() const;

    UpdateInfo asBeta() const;

    // The package on the maker's site, for a manifest without "url".
    static QString defaultDownloadUrl();
};

} // namespace orbvane
