/*
 * Chooses the localised sentence for the outcome of a sync pass and fills in its counts. Most
 * outcomes map to one catalogue text; a finished pass is put together from the counts, a phrase
 * from how() and the tail from suffixes(), which in turn takes the routes from _directDetail. The
 * functions keep no state and work from their arguments alone.
 */
#include "features/fileserver/sync_info_text.h"

#include "core/fileserver/sync_info.h"
#include "l10n/app_localizations.h"

#include <QStringList>

namespace orbvane {
namespace {

// The counts are passed on just when both ways were used. With byIndex 3 and byWalk 0 the index
// phrase appears without a number, and with both at 0 the phrase is empty.
QString how(const AppLocalizations& l10n, const SyncInfo& info)
{
    if (info.byIndex >= 1 && info.byWalk >= 1)
        return l10n.fsSyncHowBoth(info.byIndex, info.byWalk);
    if (info.byIndex >= 1)
        return l10n.fsSyncHowIndex();
    if (info.byWalk >= 1)
        return l10n.fsSyncHowWalk();
    return {};
}

// Parts are appended in a fixed order and a zero count adds nothing: 2 conflicts and 1 failure
// give the conflict part followed directly by the failure part. No separator is put in here, so
// the catalogue texts must bring their own.
QString suffixes(const AppLocalizations& l10n, const SyncInfo& info)
{
    QString text;
    if (info.conflicts >= 1)
        text += l10n.fsSyncConflicts(info.conflicts);
    if (info.refused >= 1)
        text += l10n.fsSyncRefusedSuffix(info.refused);
    if (info.failed >= 1)
        text += l10n.fsSyncFailedSuffix(info.failed);
    // The route detail depends on the direct count; with direct at 0 the route counts are not
    // looked at.
    if (info.direct >= 1)
        text += l10n.fsSyncDirectSuffix(info.direct) + _directDetail(l10n, info);
    if (info.directPaused)
        text += l10n.fsSyncDirectPausedSuffix();
    return text;
}

} // namespace

QString _directDetail(const AppLocalizations& l10n, const SyncInfo& info)
{
    struct Route {
        QString name;
        int count;
    };
    QList<Route> routes;
    // This list fixes the order in which routes are named, whatever their counts.
    for (const Route& route : {Route{l10n.fsSyncPathLan(), info.viaLan}, Route{l10n.fsSyncPathTunnel(), info.viaTunnel},
                               Route{l10n.fsSyncPathBridge(), info.viaBridge}}) {
        if (route.count >= 1)
            routes.append(route);
    }
    if (routes.isEmpty())
        return {};
    // A single route is named without its count, since the suffix this is appended to receives the
    // direct count itself. With viaLan 2 and viaBridge 1 both routes are listed, each with its
    // number.
    if (routes.size() == 1)
        return l10n.fsSyncDirectDetail(routes.first().name);
    QStringList parts;
    for (const auto& route : std::as_const(routes))
        parts.append(l10n.fsSyncPathCount(route.name, route.count));
    return l10n.fsSyncDirectDetail(parts.join(QStringLiteral(", ")));
}

QString syncInfoText(const AppLocalizations& l10n, const SyncInfo& info)
{
    switch (info.kind) {
    case SyncInfoKind::none:
        return {};
    case SyncInfoKind::folderSharedWithOtherAccount:
        return l10n.fsSyncFolderSharedWithOtherAccount();
    case SyncInfoKind::folderContentsVanished:
        return l10n.fsSyncFolderContentsVanished();
    case SyncInfoKind::deviceNotRecognized:
        return l10n.fsSyncDeviceNotRecognized();
    case SyncInfoKind::deviceRemovedFromAccount:
        return l10n.fsSyncDeviceRemovedFromAccount();
    case SyncInfoKind::needRemoteAccess:
        return l10n.fsSyncNeedRemoteAccess();
    case SyncInfoKind::preparing:
        return l10n.fsSyncPreparing();
    case SyncInfoKind::noOtherDevices:
        return l10n.fsSyncNoOtherDevices();
    case SyncInfoKind::done:
        return l10n.fsSyncDone(info.devices, info.uploaded, info.downloaded, info.deleted, how(l10n, info),
                               suffixes(l10n, info));
    case SyncInfoKind::allRefused:
        return l10n.fsSyncAllRefused(info.refused);
    case SyncInfoKind::offlineAndRefused:
        return l10n.fsSyncOfflineAndRefused(info.offline, info.refused);
    case SyncInfoKind::allOffline:
        return l10n.fsSyncAllOffline(info.offline);
    case SyncInfoKind::stalled:
        return l10n.fsSyncStalled();
    }
    // Reached just for a value outside the enumerators. The switch has no default, so a compiler
    // with that warning on can point out a new kind that lacks a case.
    return {};
}

} // namespace orbvane
