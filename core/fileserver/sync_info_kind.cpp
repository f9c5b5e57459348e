/*
 * Maps a sync outcome to its name by using the enum value as a position in one shared list.
 */
#include "core/fileserver/sync_info_kind.h"

namespace orbvane {

const QStringList& enumNames(SyncInfoKind)
{
    static const QStringList list{
        QStringLiteral("none"),
        QStringLiteral("folderSharedWithOtherAccount"),
        QStringLiteral("folderContentsVanished"),
        QStringLiteral("deviceNotRecognized"),
        QStringLiteral("deviceRemovedFromAccount"),
        QStringLiteral("needRemoteAccess"),
        QStringLiteral("preparing"),
        QStringLiteral("noOtherDevices"),
        QStringLiteral("done"),
        QStringLiteral("allRefused"),
        QStringLiteral("offlineAndRefused"),
        QStringLiteral("allOffline"),
        QStringLiteral("stalled"),
    };
    return list;
}

QString toString(SyncInfoKind kind)
{
    // The list must match the enum entry for entry, since at() needs a valid index: done is 8 and
    // gives "SyncInfoKind.done".
    return QStringLiteral("SyncInfoKind.") + enumNames(kind).at(int(kind));
}

} // namespace orbvane
