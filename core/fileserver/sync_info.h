#pragma once

#include "core/fileserver/sync_info_kind.h"

#include <QString>

#include <nlohmann/json.hpp>

namespace orbvane {

// The outcome of a slot's last sync pass, as the status line shows it. An
// outcome that stopped at a gate, and a stalled pass, carry only the kind.
struct SyncInfo {
    SyncInfoKind kind = SyncInfoKind::none;
    int devices = 0;    // devices synced in the pass
    int uploaded = 0;   // files sent by the walk sync
    int downloaded = 0; // files received
    int deleted = 0;    // local deletions applied
    int byIndex = 0;    // devices synced by their index
    int byWalk = 0;     // devices synced by a tree walk
    int conflicts = 0;  // conflict copies made
    int refused = 0;    // devices with sync switched off
    int offline = 0;    // devices that did not answer
    int direct = 0;     // route hits on direct routes during the pass
    int viaLan = 0;
    int viaTunnel = 0;
    int viaBridge = 0;
    bool directPaused = false; // direct routes held back after the pass
    int failed = 0;            // files the indexed sync could not transfer

    friend bool operator==(const SyncInfo&, const SyncInfo&) = default;

    static SyncInfo of(SyncInfoKind kind);

    nlohmann::ordered_json toJson() const;
    static SyncInfo fromJson(const nlohmann::ordered_json& json);
    QString toString() const;
};

} // namespace orbvane
