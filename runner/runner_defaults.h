#pragma once

#include "core/storage/preference_key.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orbvane {

// The runner's own small settings file, apart from the app library's
// preference store: the app mirrors a few choices here that the runner needs
// before the app library runs (launch minimised, tray state, overlay
// places). One UTF-8 JSON object of plain keys, rewritten atomically on each
// change:
//
//   { "orbvane_launch_minimized": true }
//
// Reads are from memory. A key holding another type than the one asked for
// reads as absent.
//
// Its keys are typed, in runner/runner_default_keys.h.
class RunnerDefaults {
public:
    // <config folder>/com.halvoraconnect.app.runner.json
    static QString defaultPath();

    // Loads the file; a missing file is empty. A file that is not a JSON
    // object is moved aside to "<path>.corrupt-<ms>" so nothing is lost.
    explicit RunnerDefaults(QString path);

    const QString& path() const { return _path; }

    // A typed key (runner/runner_default_keys.h); absent or of another type
    // reads as its fallback.
    bool value(const PreferenceKey<bool>& key) const;
    std::optional<QString> value(const PreferenceKey<std::optional<QString>>& key) const;
    bool setValue(const PreferenceKey<bool>& key, bool value);
    bool setValue(const PreferenceKey<std::optional<QString>>& key, const QString& value);

    // The same by the stored name.
    std::optional<bool> getBool(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    // Any JSON value (the overlays' stored places are arrays).
    std::optional<nlohmann::ordered_json> getJson(const QString& key) const;

    // Update memory at once and rewrite the file; false (logged) when the
    // file could not be written.
    bool setBool(const QString& key, bool value);
    bool setString(const QString& key, const QString& value);
    bool setJson(const QString& key, const nlohmann::ordered_json& value);
    bool remove(const QString& key);

private:
    void load();
    bool save() const;

    QString _path;
    nlohmann::ordered_json _values = nlohmann::ordered_json::object();
};

} // namespace orbvane
