/*
 * Checks the English wording of a sync outcome word for word, so a changed translation or a
 * changed order of suffixes fails here. The outcomes are built by hand and passed straight to
 * syncInfoText(), with no controller or sync pass involved. One table goes through the kinds with
 * fixed counts, a second one covers the finished pass, whose line is put together from its counts
 * and optional suffixes. The last test looks at the route detail in brackets on its own, including
 * the case in which it is empty.
 */
#include "features/fileserver/sync_info_text.h"

#include "core/fileserver/sync_info.h"
#include "l10n/app_localizations_lookup.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

AppLocalizations englishTexts()
{
    return lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
}

// The last three arguments appear in the text in the same order, as ↑, ↓ and ✕. Everything else
// keeps its default, so a case adds just the suffixes it is about.
SyncInfo done(int devices, int up, int down, int deleted)
{
    auto info = SyncInfo::of(SyncInfoKind::done);
    info.devices = devices;
    info.uploaded = up;
    info.downloaded = down;
    info.deleted = deleted;
    return info;
}

TEST(SyncInfoTextTest, EveryKindInEnglish)
{
    const auto l10n = englishTexts();
    // Every kind gets the same non-zero counts, so a text without numbers proves that its kind
    // ignores them. refused and offline differ, so mixing them up would show: "Offline: 1;
    // refused: 2". The 9 devices must not turn up in any of these texts.
    auto withCounts = [](SyncInfoKind kind) {
        auto info = SyncInfo::of(kind);
        info.refused = 2;
        info.offline = 1;
        info.devices = 9;
        return info;
    };
    struct Case {
        SyncInfoKind kind;
        const char* text;
    };
    const Case cases[] = {
        {SyncInfoKind::none, ""},
        {SyncInfoKind::folderSharedWithOtherAccount,
         "Sync stopped: this folder is shared with another account. Give each account its own folder."},
        {SyncInfoKind::folderContentsVanished,
         "Sync stopped: the folder lost almost all of its files at once. Check that the folder is in place and "
         "available — nothing was deleted on the other devices."},
        {SyncInfoKind::deviceNotRecognized, "Device not recognised by the account — sync is off. Sign in again."},
        {SyncInfoKind::deviceRemovedFromAccount,
         "This device was removed from the account — sharing is off. Sign in again to restore access."},
        {SyncInfoKind::needRemoteAccess, "Requires «Internet access»"},
        {SyncInfoKind::preparing, "Sync: preparing…"},
        {SyncInfoKind::noOtherDevices, "No other devices on the account"},
        {SyncInfoKind::allRefused, "Sync is turned off on the other devices (2)"},
        {SyncInfoKind::offlineAndRefused, "Offline: 1; refused: 2"},
        {SyncInfoKind::allOffline, "Other devices are offline (1)"},
        // a stalled pass ignores every count
        {SyncInfoKind::stalled, "The sync pass stalled and was cancelled — will retry shortly"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(syncInfoText(l10n, withCounts(c.kind)), QString::fromUtf8(c.text)) << toString(c.kind).toStdString();
}

TEST(SyncInfoTextTest, DoneWithHowAndSuffixes)
{
    const auto l10n = englishTexts();
    struct Case {
        const char* what;
        SyncInfo info;
        const char* text;
    };
    // How the devices were compared is named without numbers if there was one way, as with 2 by
    // index here. The next case mixes both ways, 2 + 1 = 3 devices, and so has to give each its
    // number. With neither count set the ending is left out.
    auto byIndex = done(2, 0, 3, 1);
    byIndex.byIndex = 2;
    auto both = done(3, 1, 0, 0);
    both.byIndex = 2;
    both.byWalk = 1;
    auto walk = done(1, 4, 0, 0);
    walk.byWalk = 1;
    // Sets every optional suffix at once to fix their order: conflicts, refused, failed, direct,
    // paused. All 2 direct connections went over the LAN, so the route is named without repeating
    // the number.
    auto everything = done(1, 0, 0, 0);
    everything.conflicts = 1;
    everything.refused = 2;
    everything.failed = 3;
    everything.direct = 2;
    everything.viaLan = 2;
    everything.directPaused = true;
    // With more than one route each gets its own count, here 1 + 1 = 2. The case after it uses all
    // three, 1 + 2 + 3 = 6, with different numbers so that swapped routes would be noticed.
    auto twoRoutes = done(1, 0, 0, 0);
    twoRoutes.direct = 2;
    twoRoutes.viaLan = 1;
    twoRoutes.viaTunnel = 1;
    auto allRoutes = done(1, 0, 0, 0);
    allRoutes.direct = 6;
    allRoutes.viaLan = 1;
    allRoutes.viaTunnel = 2;
    allRoutes.viaBridge = 3;
    const Case cases[] = {
        {"by index", byIndex, "Synced with 2 device(s): ↑0 ↓3 ✕1; by index"},
        {"both", both, "Synced with 3 device(s): ↑1 ↓0 ✕0; by index: 2, by walk: 1"},
        {"walk", walk, "Synced with 1 device(s): ↑4 ↓0 ✕0; by tree walk"},
        {"no how", done(1, 0, 0, 0), "Synced with 1 device(s): ↑0 ↓0 ✕0"},
        {"every suffix", everything,
         "Synced with 1 device(s): ↑0 ↓0 ✕0; conflicts: 1; refused: 2; files not transferred: 3; direct: 2 (LAN); "
         "direct path temporarily disabled"},
        {"two routes", twoRoutes, "Synced with 1 device(s): ↑0 ↓0 ✕0; direct: 2 (LAN 1, tunnel 1)"},
        {"all routes", allRoutes, "Synced with 1 device(s): ↑0 ↓0 ✕0; direct: 6 (LAN 1, tunnel 2, through NAT 3)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(syncInfoText(l10n, c.info), QString::fromUtf8(c.text)) << c.what;
}

TEST(SyncInfoTextTest, DirectDetailWithoutRoutesIsEmpty)
{
    const auto l10n = englishTexts();
    auto info = done(1, 0, 0, 0);
    // Without a route there must be no empty brackets and no stray space after the number of
    // direct connections.
    EXPECT_EQ(_directDetail(l10n, info), QString());
    // direct is still 0 here, so the detail follows the route counts alone. The text brings its
    // own leading space, which lets it be appended directly to the number.
    info.viaBridge = 1;
    EXPECT_EQ(_directDetail(l10n, info), QStringLiteral(" (through NAT)"));
}

} // namespace
} // namespace orbvane
