/*
 * Checks how RoutingRepository turns per-slot switches and folders into lists of buttons, and how
 * it reads the app-wide preferences. Each test writes raw preferences into the fixture's store,
 * then asks the repository, which the fixture builds on the first call to routing() and keeps.
 * Slots are numbered from their place in the account list, with the legacy slot first. Some
 * readers also run a one-time copy of old switches to every slot, so which getter is called first,
 * and whether the marker is already set, changes the results.
 */
#include "core/storage/preference_keys.h"
#include "tests/core/storage/routing_fixture.h"

#include <QVariantMap>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

// Adds short helpers for writing slot preferences straight to the store, so that the setup does
// not depend on the repository's own setters.
class QuickButtons : public orbvane::test::RoutingFixture {
protected:
    // Legacy slot "L" plus the given ids, "L" active unless told otherwise.
    void slotsOf(const QList<AccountSlot>& others, const QString& active = "L")
    {
        // Names "L" as the legacy client, which makes its preferences the ones without a suffix.
        runTask(store->setString(prefkeys::kLegacyClientId.name, "L"));
        // "L" always goes in first, so it is number 1 and the slots a test passes start at 2.
        QList<AccountSlot> list{{"L", "legacy@example.org", ""}};
        list.append(others);
        runTask(store->setString(prefkeys::kAccountsList.name, AccountSlot::encodeList(list)));
        runTask(store->setString(prefkeys::kAccountsActive.name, active));
    }

    // Builds the stored name by hand: "fs_root" stays as it is for "L" and becomes "fs_root::a::b"
    // for "b".
    QString scoped(const char* key, const QString& id)
    {
        return id == "L" ? QString::fromLatin1(key) : QString::fromLatin1(key) + "::a::" + id;
    }

    void set(const char* key, const QString& id, bool value) { runTask(store->setBool(scoped(key, id), value)); }
    void root(const QString& id, const QString& path) { runTask(store->setString(scoped("fs_root", id), path)); }
};

// --- capture targets -------------------------------------------------------------------

TEST_F(QuickButtons, CaptureTargetsCountEverySlot)
{
    // "b" has an empty label, so its target shows the address instead; "c" shows its own label.
    slotsOf({{"b", "b@example.org", ""}, {"c", "c@example.org", "C label"}});
    set(prefkeys::kTextNoteButton.name, "b", true);
    root("b", "/srv/b");
    set(prefkeys::kTextNoteButton.name, "c", true); // no served folder: left out
    // Both slots have the switch on, but only "b" has a folder. Its number is 2, its place among
    // all slots and not among the targets.
    const auto targets = routing().textNoteTargetsByAccount();
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets[0].toMap(),
              (QVariantMap{{"n", qint64(2)}, {"path", "/srv/b"}, {"clientId", "b"}, {"label", "b@example.org"}}));

    root("c", "/srv/c");
    // Index 1 is the position in the result; "c" appears there as soon as it has a folder, without
    // a new repository.
    EXPECT_EQ(routing().textNoteTargetsByAccount().at(1).toMap().value("label"), QVariant("C label"));
}

TEST_F(QuickButtons, PhotoAndScreenshotFallBackToTheBareFolder)
{
    // "b" is made active and has neither address nor label, so the label in the expected target is
    // empty.
    slotsOf({{"b", "", ""}}, "b");
    set(prefkeys::kPhotoButton.name, "b", true);
    set(prefkeys::kScreenshotButton.name, "b", true);
    set(prefkeys::kNotesButton.name, "b", true);
    root("L", "/srv/legacy");
    // "b" has no folder of its own, so the target takes the one stored under the bare name. Its
    // number is 1 although "b" is second in the list, while clientId still names "b".
    const QVariantMap fallback{{"n", qint64(1)}, {"path", "/srv/legacy"}, {"clientId", "b"}, {"label", ""}};
    EXPECT_EQ(routing().photoTargetsByAccount(), QVariantList{fallback});
    EXPECT_EQ(routing().screenshotTargetsByAccount(), QVariantList{fallback});
    EXPECT_TRUE(routing().notesTargetsByAccount().isEmpty()) << "no fallback for notes";
}

TEST_F(QuickButtons, SlotTargetsCarryOwnerOrPath)
{
    // "b" gets no switches below. It is left out of the results but still counted, which is why
    // "c" has number 3.
    slotsOf({{"b", "", ""}, {"c", "", ""}});
    for (const char* key :
         {prefkeys::kFloatingButton.name, prefkeys::kRemoteFloatingButton.name, prefkeys::kFolderLauncher.name}) {
        set(key, "L", true);
        set(key, "c", true);
    }
    root("c", "/srv/c");
    // Marks the one-time copy as done. Otherwise the bare switches of "L" would be copied to "b",
    // which would then appear as number 2.
    runTask(store->setBool(prefkeys::kFloatingFlagsMigrated.name, true));

    EXPECT_EQ(routing().vpnFloatingSlots(),
              (QVariantList{QVariantMap{{"n", qint64(1)}, {"clientId", "L"}, {"owner", false}},
                            QVariantMap{{"n", qint64(3)}, {"clientId", "c"}, {"owner", false}}}));
    // Before this no owner is chosen and both slots say false. Afterwards "c" alone is the owner.
    runTask(routing().setVpnOwnerSlot(QStringLiteral("c")));
    EXPECT_EQ(routing().vpnFloatingSlots().at(1).toMap().value("owner"), QVariant(true));
    EXPECT_EQ(routing().vpnFloatingSlots().at(0).toMap().value("owner"), QVariant(false));

    // A slot without a folder stays in these lists with an empty path, unlike the capture targets,
    // which leave it out.
    const QVariantList withPaths{QVariantMap{{"n", qint64(1)}, {"clientId", "L"}, {"path", ""}},
                                 QVariantMap{{"n", qint64(3)}, {"clientId", "c"}, {"path", "/srv/c"}}};
    EXPECT_EQ(routing().remoteFloatingSlots(), withPaths);
    EXPECT_EQ(routing().folderLauncherSlots(), withPaths);
}

TEST_F(QuickButtons, TraySlotsReportEverySlotWithDefaults)
{
    slotsOf({{"b", "b@example.org", ""}});
    runTask(routing().setVpnOwnerSlot(QStringLiteral("b")));
    set("fs_running", "b", true);
    set("fs_remote_enabled", "L", true);
    set("fs_sync_devices", "b", false);
    // No slot is filtered out here, whatever its switches say. Unset values fall back to false,
    // except syncEnabled: "L" has nothing stored for it and reports true, while "b" is false
    // because that was stored.
    EXPECT_EQ(routing().tallowickTraySlots(), (QVariantList{QVariantMap{{"n", qint64(1)},
                                                                        {"clientId", "L"},
                                                                        {"label", "legacy@example.org"},
                                                                        {"vpnOwner", false},
                                                                        {"fsRunning", false},
                                                                        {"fsRemote", true},
                                                                        {"syncEnabled", true},
                                                                        {"syncing", false}},
                                                            QVariantMap{{"n", qint64(2)},
                                                                        {"clientId", "b"},
                                                                        {"label", "b@example.org"},
                                                                        {"vpnOwner", true},
                                                                        {"fsRunning", true},
                                                                        {"fsRemote", false},
                                                                        {"syncEnabled", false},
                                                                        {"syncing", false}}}));
}

// --- the one-time copy of the pre-slot switches --------------------------------------------

TEST_F(QuickButtons, BareSwitchesAreCopiedToEverySlotOnce)
{
    slotsOf({{"b", "", ""}});
    set(prefkeys::kScreenshotButton.name, "L", true);
    set(prefkeys::kPhotoButton.name, "L", true); // not one of the copied switches

    // This read runs the copy: "b" has no value of its own and takes the true stored for "L".
    EXPECT_TRUE(routing().getScreenshotButtonForSlot("b"));
    EXPECT_EQ(store->getBool(prefkeys::kFloatingFlagsMigrated.name), true);
    // Photo was on for "L" too, but is not among the copied switches, so "b" keeps the default.
    EXPECT_FALSE(routing().getPhotoButtonForSlot("b"));
    // This one was never switched on for "L", so the copy has no true to pass on.
    EXPECT_FALSE(routing().getFloatingButtonForSlot("b"));

    // Switches it off for "b" while "L" still has it on. A second copy would turn it back on.
    runTask(routing().setScreenshotButtonForSlot("b", false));
    EXPECT_FALSE(routing().getScreenshotButtonForSlot("b"));
    // A fresh repository has no memory of the first copy, so the marker in the store is what has
    // to hold it back.
    EXPECT_FALSE(freshRouting().getScreenshotButtonForSlot("b")) << "the marker stops a second copy";
}

TEST_F(QuickButtons, ReadersOfUnmigratedButtonsDoNotCopy)
{
    slotsOf({{"b", "", ""}});
    set(prefkeys::kFloatingButton.name, "L", true);
    // Called for its side effects, of which there must be none: photo is not a copied switch, so
    // its reader leaves the marker unset.
    routing().getPhotoButton();
    EXPECT_FALSE(store->contains(prefkeys::kFloatingFlagsMigrated.name));
    // False because the launcher was never on for "L", but asking runs the copy for all the
    // switches it covers.
    EXPECT_FALSE(routing().getFolderLauncherForSlot("b"));
    EXPECT_TRUE(routing().getFloatingButtonForSlot("b")) << "the folder launcher's reader ran the copy";
}

// --- placement and app preferences ---------------------------------------------------

TEST_F(QuickButtons, PlacementDecidesWhereButtonsGo)
{
    // With nothing stored, both places are allowed, the same as for "both".
    const struct {
        std::optional<QString> stored;
        bool floating;
        bool tray;
    } cases[] = {{std::nullopt, true, true}, {"tray", false, true}, {"float", true, false}, {"both", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("absent").toStdString());
        if (c.stored)
            runTask(routing().setButtonsPlace(*c.stored));
        else
            runTask(store->remove(prefkeys::kButtonsPlace.name));
        EXPECT_EQ(routing().floatingButtonsAllowed(), c.floating);
        EXPECT_EQ(routing().tallowickTrayAllowed(), c.tray);
    }
}

TEST_F(QuickButtons, AppPreferencesDefaults)
{
    // No accounts are set up, so these defaults must hold on an empty store. The reference stays
    // good because the fixture keeps one repository until freshRouting().
    auto& r = routing();
    EXPECT_FALSE(r.getManualStop());
    EXPECT_EQ(r.getAppLocale(), std::nullopt);
    EXPECT_EQ(r.getThemeMode(), QStringLiteral("system"));
    EXPECT_FALSE(r.getLaunchOnBoot());
    EXPECT_FALSE(r.getLaunchMinimized());
    EXPECT_TRUE(r.getShowNotification());
    EXPECT_FALSE(r.isAutoUpdateEnabled());
    EXPECT_FALSE(r.isBetaChannel());
    EXPECT_FALSE(r.getAutostartSeeded());
    EXPECT_FALSE(r.getDataNoticeSeen());
    EXPECT_EQ(r.getNotifiedSystemMessageId(), 0);
    EXPECT_EQ(r.pasteTextFormat(), QStringLiteral("txt"));
    EXPECT_EQ(r.pasteImageFormat(), QStringLiteral("jpg"));
    EXPECT_TRUE(r.isPasteAsFileEnabled());
    EXPECT_EQ(r.photoFit(), QStringLiteral("fit"));
    EXPECT_FALSE(r.getAmsterdamProvisioned());
    EXPECT_EQ(r.getDefaultCameraName(), QString());
    EXPECT_EQ(r.getActiveMock(), std::nullopt);
    EXPECT_TRUE(r.getMockFavorites().isEmpty());
}

TEST_F(QuickButtons, ValuesThatMeanDefaultRemoveTheirKey)
{
    auto& r = routing();
    runTask(r.setThemeMode("dark"));
    EXPECT_EQ(r.getThemeMode(), QStringLiteral("dark"));
    // Choosing the default erases the key instead of storing "system", so absence is the one
    // stored form of the default.
    runTask(r.setThemeMode("system"));
    EXPECT_FALSE(store->contains(prefkeys::kThemeMode.name));
    EXPECT_EQ(r.getThemeMode(), QStringLiteral("system"));

    runTask(r.setDefaultCameraName("FaceTime HD"));
    // An empty camera name means no choice and removes the key.
    runTask(r.setDefaultCameraName(""));
    EXPECT_FALSE(store->contains(prefkeys::kDefaultCameraName.name));
    EXPECT_EQ(r.getDefaultCameraName(), QString());

    runTask(r.setAppLocale(QStringLiteral("ru")));
    EXPECT_EQ(r.getAppLocale(), QStringLiteral("ru"));
    runTask(r.setAppLocale(std::nullopt));
    EXPECT_FALSE(store->contains(prefkeys::kLocale.name));

    // Blank text counts as no folder, even though it is not empty.
    runTask(r.setLastShareDir("   "));
    EXPECT_FALSE(store->contains(prefkeys::kLastShareDir.name));
    runTask(r.setLastShareDir(" /home/u/Shared "));
    // Trimming is used only to tell whether the text is blank. The spaces around a real path are
    // kept, as they may belong to its name.
    EXPECT_EQ(store->getString(prefkeys::kLastShareDir.name), QStringLiteral(" /home/u/Shared "));
}

TEST_F(QuickButtons, PreferenceOfAnotherTypeIsATypeError)
{
    // Written through the store directly, since the repository's setters take the right types. The
    // getters must throw and not hide the mismatch behind their defaults.
    runTask(store->setString(prefkeys::kShowNotification.name, "true"));
    runTask(store->setBool(prefkeys::kThemeMode.name, true));
    runTask(store->setString(prefkeys::kNotifiedSystemMessageId.name, "3"));
    EXPECT_THROW(routing().getShowNotification(), PreferenceTypeError);
    EXPECT_THROW(routing().getThemeMode(), PreferenceTypeError);
    EXPECT_THROW(routing().getNotifiedSystemMessageId(), PreferenceTypeError);
}

TEST_F(QuickButtons, LocationsSkipWhatCannotBeRead)
{
    // Of four entries two survive. The one without lat and the one that is not JSON are skipped,
    // while a missing name is accepted and becomes empty.
    runTask(store->setStringList(prefkeys::kMockFavorites.name,
                                 {R"({"name":"Home","lat":55.75,"lng":37.61})", R"({"name":"No lat","lng":1})",
                                  "not json", R"({"lat":1,"lng":2})"}));
    EXPECT_EQ(routing().getMockFavorites(), (QList<MockLocation>{{"Home", 55.75, 37.61}, {"", 1, 2}}));
    // Here lat is text, not a number. It is not converted, and the whole location reads as none
    // set.
    runTask(store->setString(prefkeys::kActiveMock.name, R"({"name":"x","lat":"55","lng":37})"));
    EXPECT_EQ(routing().getActiveMock(), std::nullopt);

    runTask(routing().setActiveMock(MockLocation{.name = "Work", .lat = 1.5, .lng = -2.25}));
    EXPECT_EQ(routing().getActiveMock(), (MockLocation{.name = "Work", .lat = 1.5, .lng = -2.25}));
    runTask(routing().setMockFavorites({{"A", 1, 2}, {"B", 3, 4}}));
    // Whole numbers are written with a decimal part, 1 as 1.0, and the fields keep the order name,
    // lat, lng. The stored text is compared exactly, so a change in either shows here.
    EXPECT_EQ(persisted().getStringList(prefkeys::kMockFavorites.name),
              (QStringList{R"({"name":"A","lat":1.0,"lng":2.0})", R"({"name":"B","lat":3.0,"lng":4.0})"}));
    // Clearing the location removes the key and does not leave an empty text behind.
    runTask(routing().setActiveMock(std::nullopt));
    EXPECT_FALSE(store->contains(prefkeys::kActiveMock.name));
}

} // namespace
