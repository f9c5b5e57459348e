#pragma once

#include <QString>
#include <QStringList>

namespace orbvane {

// Why the last sync pass of a slot ended as it did. The order is the order
// of the status texts' precedence and is kept as declared.
enum class SyncInfoKind {
    none,
    folderSharedWithOtherAccount,
    folderContentsVanished,
    deviceNotRecognized,
    deviceRemovedFromAccount,
    needRemoteAccess,
    preparing,
    noOtherDevices,
    done,
    allRefused,
    offlineAndRefused,
    allOffline,
    stalled,
};

// The names in declaration order.
const QStringList& enumNames(SyncInfoKind);
// "SyncInfoKind." + the name.
QString toString(SyncInfoKind kind);

} // namespace orbvane
