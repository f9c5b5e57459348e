/*
 * Covers account slots: the list of slots, the active one, and the values stored separately for
 * each. The first slot, called legacy, uses bare preference keys, while other slots use the key
 * followed by "::a::" and their id. Most per-slot calls work on the active slot, and adding a slot
 * makes it active, so the order of calls decides where a value lands. Several tests count file
 * writes or reopen the file, because the list and the active id have to reach the disk together.
 * The later ones cover merging by e-mail, ports and autostart.
 */
#include "core/storage/preference_keys.h"
#include "tests/core/storage/routing_fixture.h"

using namespace orbvane;
using orbvane::test::runTask;

namespace {

class AccountSlots : public orbvane::test::RoutingFixture {
protected:
    // Builds the key by hand instead of asking the repository, so the tests hold the repository to
    // the format. It suits slots other than the legacy one, whose keys have no suffix.
    QString scoped(const char* key, const QString& id) { return QString::fromLatin1(key) + "::a::" + id; }

    QStringList ids()
    {
        QStringList list;
        for (const auto& slot : routing().listAccountSlots())
            list.append(slot.clientId);
        return list;
    }

    // Goes through scopedKeyFor, so the same helper serves the legacy slot, which gets the bare
    // "fs_root". The call to routing() creates the repository if there is none yet.
    void setRoot(const QString& id, const QString& root)
    {
        runTask(store->setString(routing().scopedKeyFor("fs_root", id), root));
    }

    // Stores the list directly, which allows states the repository would not build itself, such as
    // two slots with one e-mail.
    void setSlots(const QList<AccountSlot>& list)
    {
        runTask(store->setString(prefkeys::kAccountsList.name, AccountSlot::encodeList(list)));
    }
};

// --- the legacy slot and scoping ---------------------------------------------------

TEST_F(AccountSlots, FreshStoreMakesOneLegacySlotThatIsActive)
{
    // Asking for the list is enough to create the first slot and make it active.
    const auto list = routing().listAccountSlots();
    ASSERT_EQ(list.size(), 1);
    const auto id = list.first().clientId;
    // A UUID without braces has 36 characters: 32 digits and four hyphens.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    EXPECT_EQ(routing().getOrCreateClientId(), id);
    EXPECT_TRUE(routing().isLegacySlot(id));
    // With neither label nor e-mail, the display name falls back to a fixed word and the first six
    // characters of the id.
    EXPECT_EQ(list.first().display(), QStringLiteral("Аккаунт ") + id.left(6));

    const auto onDisk = persisted();
    // One id is written under three keys: as legacy slot, as provisioned id and as active slot.
    EXPECT_EQ(onDisk.getString(prefkeys::kLegacyClientId.name), id);
    EXPECT_EQ(onDisk.getString(prefkeys::kProvisioningClientId.name), id);
    EXPECT_EQ(onDisk.getString(prefkeys::kAccountsActive.name), id);
}

TEST_F(AccountSlots, ProvisionedIdAndBareEmailBecomeTheLegacySlot)
{
    // An id that was provisioned earlier is reused, not replaced, and the e-mail under the bare
    // key becomes that of the slot.
    runTask(store->setString(prefkeys::kProvisioningClientId.name, "11111111-2222-4333-8444-555555555555"));
    runTask(store->setString(prefkeys::kAccountEmail.name, "old@example.org"));
    const auto list = routing().listAccountSlots();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(
        list.first(),
        (AccountSlot{.clientId = "11111111-2222-4333-8444-555555555555", .email = "old@example.org", .label = ""}));
    EXPECT_EQ(store->getString(prefkeys::kLegacyClientId.name), list.first().clientId);
}

TEST_F(AccountSlots, ScopedKeysAreBareForTheLegacySlotAndMarkedForOthers)
{
    // The legacy slot has to exist before another is added, otherwise there would be no bare-key
    // slot to compare with.
    const auto legacy = routing().getOrCreateClientId();
    const auto second = runTask(routing().addAccountSlot());
    EXPECT_EQ(routing().scopedKeyFor(prefkeys::kDeviceId.name, legacy), QString(prefkeys::kDeviceId.name));
    EXPECT_EQ(routing().scopedKeyFor(prefkeys::kDeviceId.name, second), "orbvane.billing.device_id.v1::a::" + second);
    // The added slot is active now, so the form without an id gives the key of the second slot.
    EXPECT_EQ(routing().accountScopedKey(prefkeys::kDeviceId.name), "orbvane.billing.device_id.v1::a::" + second);

    // Written for the active second slot, so the bare key must stay unused.
    runTask(routing().setDeviceId(42));
    EXPECT_EQ(store->getInt(scoped(prefkeys::kDeviceId.name, second)), 42);
    EXPECT_FALSE(store->contains(prefkeys::kDeviceId.name));
    runTask(routing().switchActiveSlot(legacy));
    // A value missing in one slot is not looked up in another: the legacy slot has no device id
    // although the second one has 42.
    EXPECT_EQ(routing().getDeviceId(), std::nullopt);
}

// A stop between two writes of an older version, or a hand-edited file,
// leaves a list that names no slot or an active id that is not listed:
// the next start repairs both, in one file write, before anyone reads them.
TEST_F(AccountSlots, AListThatReadsAsNothingOrLacksTheActiveSlotIsRepaired)
{
    const QString listed = AccountSlot::encodeList({{"L", "", ""}, {"b", "b@example.org", ""}});
    struct Case {
        const char* name;
        // No value leaves the key out of the store. That is a case of its own beside "" and beside
        // an id that is not listed.
        std::optional<QString> list;
        std::optional<QString> active;
        QStringList idsAfter;
        QString activeAfter;
    };
    const Case cases[] = {
        {"an empty list: the first slot again", "[]", "gone", {"L"}, "L"},
        {"garbage: the first slot again", "{ not a list", "gone", {"L"}, "L"},
        {"a list of no slot: the first slot again", R"([{"email":"x"},7])", std::nullopt, {"L"}, "L"},
        {"an unlisted active slot: the first listed one", listed, "gone", {"L", "b"}, "L"},
        {"an empty active id: the first listed one", listed, "", {"L", "b"}, "L"},
        {"a consistent pair stays", listed, "b", {"L", "b"}, "b"},
    };
    // The broken lists fall back to the legacy id L. With a readable list the slots stay, and just
    // the active id is replaced, by the first listed one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString("repair-%1.json").arg(&c - cases));
        store = std::make_unique<PreferenceStore>(file);
        // The repository refers to the store it was made with, so it goes together with that
        // store. The next routing() call builds one on the new store and meets the planted state
        // as a fresh start would.
        repo.reset();
        runTask(store->setString(prefkeys::kLegacyClientId.name, "L"));
        if (c.list)
            runTask(store->setString(prefkeys::kAccountsList.name, *c.list));
        if (c.active)
            runTask(store->setString(prefkeys::kAccountsActive.name, *c.active));
        // Taken after the seeding, so the difference below counts what the repair itself writes.
        const int writesBefore = store->fileWrites();

        EXPECT_EQ(ids(), c.idsAfter);
        EXPECT_EQ(routing().getOrCreateClientId(), c.activeAfter);
        // Waits for pending writes, because the next line opens the file with a second store.
        runTask(store->flush());
        const PreferenceStore onDisk(file);
        EXPECT_EQ(AccountSlot::decodeList(onDisk.getString(prefkeys::kAccountsList.name)).size(), c.idsAfter.size());
        EXPECT_EQ(onDisk.getString(prefkeys::kAccountsActive.name), c.activeAfter);
        // One write at most, as the consistent pair may need none.
        EXPECT_LE(store->fileWrites() - writesBefore, 1) << "the list and the active id are written together";
    }
}

TEST_F(AccountSlots, ValueOfAnotherTypeIsATypeError)
{
    // The text "7" is not converted to a number, and "yes" is not converted to a boolean.
    runTask(store->setString(prefkeys::kDeviceId.name, "7"));
    runTask(store->setString(prefkeys::kAutoConnectOnLaunch.name, "yes"));
    EXPECT_THROW(routing().getDeviceId(), PreferenceTypeError);
    EXPECT_THROW(routing().getAutoConnectOnLaunch(), PreferenceTypeError);
}

// --- add, switch, remove -------------------------------------------------------------

TEST_F(AccountSlots, AddedSlotsAreActiveAndSwitchIgnoresUnknownIds)
{
    const auto legacy = routing().getOrCreateClientId();
    const auto second = runTask(routing().addAccountSlot());
    EXPECT_EQ(ids(), (QStringList{legacy, second}));
    EXPECT_EQ(routing().getOrCreateClientId(), second);
    // An id that is not in the list leaves the active slot as it is and raises no error. If it
    // were accepted, the active id would name no slot.
    runTask(routing().switchActiveSlot("not-a-slot"));
    EXPECT_EQ(routing().getOrCreateClientId(), second);
    runTask(routing().switchActiveSlot(legacy));
    EXPECT_EQ(persisted().getString(prefkeys::kAccountsActive.name), legacy);
}

TEST_F(AccountSlots, SlotsAddedTogetherAreAllKept)
{
    // Creates the legacy slot first, so that the two additions below add nothing but their own
    // slots.
    routing().listAccountSlots();
    // Both additions are started before either is waited for. If they built on the same copy of
    // the list, the later write would drop the slot of the earlier one.
    auto a = routing().addAccountSlot();
    auto b = routing().addAccountSlot();
    const auto first = runTask(std::move(a));
    const auto second = runTask(std::move(b));
    // Skips the legacy slot. The other two stand in the order in which they were started.
    EXPECT_EQ(ids().mid(1), (QStringList{first, second}));
}

TEST_F(AccountSlots, LegacySlotIsNeverRemoved)
{
    const auto legacy = routing().getOrCreateClientId();
    // Removing the legacy slot ends quietly without an effect, and the caller gets no error.
    runTask(routing().removeAccountSlot(legacy));
    EXPECT_EQ(ids(), QStringList{legacy});
}

TEST_F(AccountSlots, RemovingASlotRemovesEveryScopedKeyAndKeychainItem)
{
    const auto legacy = routing().getOrCreateClientId();
    const auto keep = runTask(routing().addAccountSlot());
    // Added last and therefore active, so the setters below fill the keys of this slot.
    const auto gone = runTask(routing().addAccountSlot());
    runTask(routing().setTokens("access", "refresh"));
    runTask(routing().setAccountPassword("secret"));
    runTask(routing().setDeviceId(5));
    runTask(routing().setFloatingButton(true));
    runTask(store->setString(scoped("fs_root", gone), "/srv/gone"));
    runTask(store->setBool(scoped("some.other.feature.v1", gone), true)); // another part of the app
    // The slot that stays has the same kind of key, to show that removal goes by the id in the
    // suffix and not by the name in front.
    runTask(store->setString(scoped("fs_root", keep), "/srv/keep"));
    runTask(store->setString(prefkeys::kAccessToken.name, "legacy-token"));
    runTask(routing().setVpnOwnerSlot(gone));

    runTask(routing().removeAccountSlot(gone));

    EXPECT_EQ(ids(), (QStringList{legacy, keep}));
    EXPECT_EQ(routing().getOrCreateClientId(), legacy) << "the first slot takes over";
    EXPECT_EQ(routing().getVpnOwnerSlot(), std::nullopt);
    const auto onDisk = persisted();
    // Looks for the suffix instead of known names, so a per-slot key introduced later is covered
    // without a change here.
    for (const auto& key : onDisk.keys())
        EXPECT_FALSE(key.endsWith("::a::" + gone)) << key.toStdString();
    EXPECT_EQ(onDisk.getString(scoped("fs_root", keep)), QStringLiteral("/srv/keep"));
    for (const auto& name : keychain.names())
        EXPECT_FALSE(name.endsWith("::a::" + gone)) << name.toStdString();
}

TEST_F(AccountSlots, RemovingAnUnlistedIdStillClearsItsKeys)
{
    routing().listAccountSlots();
    // An id that is not in the list can still have left keys behind. Removal clears them and the
    // tunnel owner, and does not stop at the missing list entry.
    runTask(store->setString(scoped("fs_root", "stray"), "/srv/stray"));
    runTask(routing().setVpnOwnerSlot(QStringLiteral("stray")));
    runTask(routing().removeAccountSlot("stray"));
    EXPECT_FALSE(store->contains(scoped("fs_root", "stray")));
    EXPECT_EQ(routing().getVpnOwnerSlot(), std::nullopt);
}

TEST_F(AccountSlots, AKeychainThatCannotRemoveStillLetsTheRestOfTheSlotGo)
{
    // Removal of items fails; everything else of the slot must still go.
    class StuckKeychain : public MemoryKeychain {
    public:
        QCoro::Task<void> remove(QString) override
        {
            throw KeychainError("keychain remove refused");
            // Never reached, but it makes this function a coroutine. The exception is then kept in
            // the task and appears when the task is awaited, not at the call.
            co_return;
        }
    };
    StuckKeychain stuck;
    stuck.standsInForSystem = true;
    // A repository of its own, since the one of the fixture works with the ordinary keychain.
    RoutingRepository routing(*store, stuck, clock);
    const auto legacy = routing.getOrCreateClientId();
    const auto gone = runTask(routing.addAccountSlot());
    runTask(store->setString(scoped("fs_root", gone), "/srv/gone"));
    runTask(routing.setVpnOwnerSlot(gone));

    // The error still reaches the caller, but only after the rest of the removal is done: list
    // entry, active id, scoped keys and tunnel owner.
    EXPECT_THROW(runTask(routing.removeAccountSlot(gone)), KeychainError);
    EXPECT_EQ(AccountSlot::decodeList(store->getString(prefkeys::kAccountsList.name)).size(), 1);
    EXPECT_EQ(routing.getOrCreateClientId(), legacy);
    EXPECT_FALSE(store->contains(scoped("fs_root", gone)));
    EXPECT_EQ(routing.getVpnOwnerSlot(), std::nullopt) << "the tunnel is not left to a removed slot";
    // Waits for the move started at creation while the keychain and the repository still exist.
    runTask(routing.secretsMoved());
}

TEST_F(AccountSlots, RemovingTheActiveSlotWritesTheListAndTheActiveIdInOneFileWrite)
{
    const auto legacy = routing().getOrCreateClientId();
    const auto gone = runTask(routing().addAccountSlot());
    // Writes still pending from adding the slot must land before counting starts, or they would be
    // added to the removal's count.
    runTask(store->flush());
    const int before = store->fileWrites();

    runTask(routing().removeAccountSlot(gone));

    // With two writes, a stop between them would leave an active id that is no longer listed, the
    // state the repair test starts from.
    EXPECT_EQ(store->fileWrites() - before, 1);
    const auto onDisk = persisted();
    EXPECT_EQ(AccountSlot::decodeList(onDisk.getString(prefkeys::kAccountsList.name)).size(), 1);
    EXPECT_EQ(onDisk.getString(prefkeys::kAccountsActive.name), legacy);
}

TEST_F(AccountSlots, RemovalWithOnlyTheRemovedSlotListedChangesNothing)
{
    // The list holds one slot, and the legacy id is not in it. Removing that slot would leave the
    // list empty, so the call does nothing at all and the slot's keys stay too.
    setSlots({{"only", "", ""}});
    runTask(store->setString(prefkeys::kLegacyClientId.name, "legacy"));
    runTask(store->setString(scoped("fs_root", "only"), "/srv"));
    runTask(routing().removeAccountSlot("only"));
    EXPECT_EQ(ids(), QStringList{"only"});
    EXPECT_TRUE(store->contains(scoped("fs_root", "only")));
}

// --- e-mail, merging and dedupe --------------------------------------------------------

TEST_F(AccountSlots, EmailHeldByAnotherSlotIsRefusedForTheListOnly)
{
    runTask(routing().setAccountEmail(QStringLiteral("a@example.org")));
    const auto second = runTask(routing().addAccountSlot());
    runTask(routing().setAccountEmail(QStringLiteral("  A@Example.org ")));
    // The slot list refuses the address, so no two slots show the same one, while the slot's own
    // e-mail setting keeps the text exactly as typed.
    EXPECT_EQ(routing().listAccountSlots().at(1).email, QString());
    EXPECT_EQ(routing().getAccountEmail(), QStringLiteral("  A@Example.org "));

    runTask(routing().setAccountEmail(QStringLiteral("B@example.org")));
    EXPECT_EQ(routing().listAccountSlots().at(1).email, QStringLiteral("B@example.org"));
    // Clears both places: the e-mail in the list and the scoped key.
    runTask(routing().setAccountEmail(std::nullopt));
    EXPECT_EQ(routing().listAccountSlots().at(1).email, QString());
    EXPECT_FALSE(store->contains(scoped(prefkeys::kAccountEmail.name, second)));
}

TEST_F(AccountSlots, SwitchToExistingDropsAnEmptyCurrentSlot)
{
    const auto legacy = routing().getOrCreateClientId();
    runTask(routing().setAccountEmail(QStringLiteral("user@example.org")));
    // Active now, with neither e-mail nor folder, which is what lets the switch below drop it.
    const auto fresh = runTask(routing().addAccountSlot());

    // A blank address and one held by no slot both return nothing and leave the slots as they are.
    EXPECT_EQ(runTask(routing().switchToExistingAccountSlot("   ")), std::nullopt);
    EXPECT_EQ(runTask(routing().switchToExistingAccountSlot("nobody@example.org")), std::nullopt);
    // The search trims and ignores case. On a match it returns the id of the slot and makes that
    // slot active.
    EXPECT_EQ(runTask(routing().switchToExistingAccountSlot(" USER@example.org")), legacy);
    EXPECT_EQ(ids(), QStringList{legacy}) << "the empty slot " << fresh.toStdString() << " is gone";
    EXPECT_EQ(routing().getOrCreateClientId(), legacy);
}

TEST_F(AccountSlots, SwitchToExistingKeepsACurrentSlotWithAFolder)
{
    const auto legacy = routing().getOrCreateClientId();
    runTask(routing().setAccountEmail(QStringLiteral("user@example.org")));
    const auto current = runTask(routing().addAccountSlot());
    // A served folder is enough for a slot to count as used, even without an e-mail, so the switch
    // keeps it.
    setRoot(current, "/srv/current");
    EXPECT_EQ(runTask(routing().switchToExistingAccountSlot("user@example.org")), legacy);
    EXPECT_EQ(ids(), (QStringList{legacy, current}));
}

// One starting state and the expected outcome. The legacy slot "L" comes first in the list, and an
// empty folder text stands for no folder.
struct DedupeCase {
    const char* name;
    // Slots after the legacy one "L": client id, e-mail, served folder.
    QList<std::tuple<QString, QString, QString>> others;
    QString legacyEmail;
    QString legacyRoot;
    QString active;
    // The expected return value of dedupeSlots. It can be true although the list has not become
    // shorter, as in the last row.
    bool removed;
    QStringList remaining;
    QString activeAfter;
};

// Slots with the same e-mail, after trimming and without regard to case, form a group. The
// survivor is the slot with a folder, otherwise the legacy slot, otherwise the first of the group.
// Two different folders leave the group alone, and slots that share the survivor's folder stay as
// well.
TEST_F(AccountSlots, DedupeMergesSlotsOfOneEmail)
{
    // The active id moves in two steps. If the active slot is removed, the first slot in the list
    // takes over; if the slot then active still belongs to the group, the survivor takes over. In
    // the third row b goes and L follows, which has another e-mail, so L stays active although c
    // survived. In the fifth row nothing is removed, yet c hands over to b.
    const DedupeCase cases[] = {
        {"same e-mail up to case and blanks, no folders: the legacy slot survives",
         {{"b", " USER@example.org ", ""}},
         "user@example.org",
         "",
         "b",
         true,
         {"L"},
         "L"},
        {"two different folders: untouched",
         {{"b", "user@example.org", "/two"}},
         "user@example.org",
         "/one",
         "b",
         false,
         {"L", "b"},
         "b"},
        {"active slot without folder goes; first slot becomes active, which is in the group",
         {{"b", "user@example.org", ""}, {"c", "user@example.org", "/c"}},
         "other@example.org",
         "",
         "b",
         true,
         {"L", "c"},
         "L"},
        {"survivor becomes active when the first slot is in the group",
         {{"b", "user@example.org", ""}},
         "user@example.org",
         "/legacy",
         "b",
         true,
         {"L"},
         "L"},
        {"slots sharing the survivor's folder are kept",
         {{"b", "user@example.org", "/same"}, {"c", "user@example.org", "/same"}},
         "",
         "",
         "c",
         false,
         {"L", "b", "c"},
         "b"},
        {"empty e-mails form no group", {{"b", "", ""}, {"c", " ", ""}}, "", "", "c", false, {"L", "b", "c"}, "c"},
        {"without a folder or the legacy slot the first of the group survives; the removal hands over to the first "
         "slot",
         {{"b", "x@example.org", ""}, {"c", "X@example.org", ""}},
         "",
         "",
         "c",
         true,
         {"L", "b"},
         "L"},
        {"a rooted survivor beside the empty legacy slot: the legacy slot stays, counted as removed",
         {{"b", "user@example.org", "/b"}},
         "user@example.org",
         "",
         "L",
         true,
         {"L", "b"},
         "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own file, numbered by its position in the array, so nothing carries
        // over from the row before.
        store = std::make_unique<PreferenceStore>(dir.filePath(QString("dedupe-%1.json").arg(&c - cases)));
        repo.reset();
        runTask(store->setString(prefkeys::kLegacyClientId.name, "L"));
        QList<AccountSlot> list{{"L", c.legacyEmail, ""}};
        for (const auto& [id, email, root] : c.others)
            list.append({id, email, ""});
        // Stored before setRoot, whose routing() call creates the repository. Created earlier, it
        // would find no list and make one of its own.
        setSlots(list);
        setRoot("L", c.legacyRoot);
        for (const auto& [id, email, root] : c.others)
            setRoot(id, root);
        // Written last, so the row's active slot stands even if the repository has already put an
        // active id in place of the missing one.
        runTask(store->setString(prefkeys::kAccountsActive.name, c.active));

        EXPECT_EQ(runTask(routing().dedupeSlots()), c.removed);
        EXPECT_EQ(ids(), c.remaining);
        EXPECT_EQ(routing().getOrCreateClientId(), c.activeAfter);
    }
}

// --- per-slot values -------------------------------------------------------------------

TEST_F(AccountSlots, DefaultPortFollowsListPosition)
{
    const auto legacy = routing().getOrCreateClientId();
    const auto second = runTask(routing().addAccountSlot());
    // The port is 8080 plus the position in the list, so the second slot gets 8081. An id that is
    // not listed gets the port of the first position.
    EXPECT_EQ(routing().defaultPortForSlot(legacy), 8080);
    EXPECT_EQ(routing().defaultPortForSlot(second), 8081);
    EXPECT_EQ(routing().defaultPortForSlot("unknown"), 8080);
}

TEST_F(AccountSlots, AutoConnectIsExclusiveToTheActiveSlot)
{
    const auto legacy = routing().getOrCreateClientId();
    runTask(routing().setAccountEmail(QStringLiteral(" first@example.org ")));
    const auto second = runTask(routing().addAccountSlot());
    // Added last, so this is the active slot for which autostart is switched on below.
    const auto third = runTask(routing().addAccountSlot());
    runTask(store->setBool(prefkeys::kAutoConnectOnLaunch.name, true));
    runTask(store->setBool(scoped(prefkeys::kAutoConnectOnLaunch.name, second), true));

    // Returns the slots that had autostart on and lost it, named by the trimmed e-mail or, without
    // one, by id. The active third slot is not reported.
    EXPECT_EQ(runTask(routing().enableAutoConnectOnLaunchExclusive()), (QStringList{"first@example.org", second}));
    EXPECT_TRUE(routing().getAutoConnectOnLaunch());
    EXPECT_EQ(store->getBool(prefkeys::kAutoConnectOnLaunch.name), false);
    EXPECT_EQ(store->getBool(scoped(prefkeys::kAutoConnectOnLaunch.name, second)), false);

    // Affects the active slot; the two others were already off.
    runTask(routing().disableAutoConnectOnLaunch());
    EXPECT_FALSE(routing().getAutoConnectOnLaunch());
    EXPECT_TRUE(routing().isLegacySlot(legacy));
    Q_UNUSED(third);
}

TEST_F(AccountSlots, ExclusiveAutoConnectIsOneFileWrite)
{
    const auto legacy = routing().getOrCreateClientId();
    QStringList others;
    for (int i = 0; i < 4; ++i)
        others.append(runTask(routing().addAccountSlot()));
    // The four slots are switched on directly in the store, so that the exclusive call has four
    // values to turn off and one to turn on.
    for (const auto& id : others)
        runTask(store->setBool(scoped(prefkeys::kAutoConnectOnLaunch.name, id), true));
    runTask(routing().switchActiveSlot(legacy));
    // Empties the queue of pending writes, so the count below belongs to the exclusive call alone.
    runTask(store->flush());
    const auto before = store->fileWrites();

    EXPECT_EQ(runTask(routing().enableAutoConnectOnLaunchExclusive()), others);
    // All five changes go out together. The file therefore never holds a state in which two slots
    // start on launch.
    EXPECT_EQ(store->fileWrites() - before, 1);
    const auto onDisk = persisted();
    EXPECT_EQ(onDisk.getBool(prefkeys::kAutoConnectOnLaunch.name), true);
    for (const auto& id : others)
        EXPECT_EQ(onDisk.getBool(scoped(prefkeys::kAutoConnectOnLaunch.name, id)), false);
}

TEST_F(AccountSlots, RemoteAccessAutostartPerSlot)
{
    const auto legacy = routing().getOrCreateClientId();
    const auto second = runTask(routing().addAccountSlot());
    // Set without an id, so it applies to the second slot, which is active. The form with an id
    // reads the same value, and the legacy slot is untouched.
    runTask(routing().setRemoteAccessAutoStart(true));
    EXPECT_TRUE(routing().getRemoteAccessAutoStart());
    EXPECT_TRUE(routing().getRemoteAccessAutoStartForSlot(second));
    EXPECT_FALSE(routing().getRemoteAccessAutoStartForSlot(legacy));
    // Switching off by id also works on the active slot, and the getter without an id sees it at
    // once.
    runTask(routing().disableRemoteAccessAutoStartForSlot(second));
    EXPECT_FALSE(routing().getRemoteAccessAutoStart());
}

TEST_F(AccountSlots, VpnOwnerEmptyMeansNone)
{
    runTask(routing().setVpnOwnerSlot(QStringLiteral("abc")));
    EXPECT_EQ(routing().getVpnOwnerSlot(), QStringLiteral("abc"));
    // An empty id removes the key, so a cleared owner looks the same as one that was never set.
    runTask(routing().setVpnOwnerSlot(QString()));
    EXPECT_FALSE(store->contains(prefkeys::kVpnOwner.name));
    // An empty text that is already stored is also read as no owner, so callers need to handle
    // just one form of "none".
    runTask(store->setString(prefkeys::kVpnOwner.name, ""));
    EXPECT_EQ(routing().getVpnOwnerSlot(), std::nullopt);
}

} // namespace
