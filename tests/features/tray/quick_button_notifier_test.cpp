// The floating-button notifiers: the switch they store for the active slot,
// and the whole list they send to the runner for every slot.
#include "channel/in_process_messenger.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "core/util/json_variant.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/tray/quick_button_notifier.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using Kind = QuickButtonNotifier::Kind;
using test::runTask;

// The notifiers talk to a fake runner through an in-process messenger, the channel on the app end
// and the runner on the platform end. The messenger is declared before both because they are built
// from its ends, and so it also outlives them.
class QuickButtonNotifierTest : public ::testing::Test {
protected:
    test::CoreServicesFixture fixture;
    InProcessMessenger messenger;
    test::FakeRunner runner{messenger.platformEnd()};
    VpnPlatformChannel channel{messenger.appEnd()};

    RoutingRepository& routing() { return fixture.services().routing(); }
    PreferenceStore& store() { return fixture.services().preferences(); }

    // Slots "L" (legacy), "b" and "c"; `active` is the active one.
    void threeSlots(const QString& active)
    {
        runTask(store().setString(prefkeys::kLegacyClientId.name, "L"));
        // The order of this list gives each slot its number "n": L is 1, b is 2 and c is 3. The
        // label sent to the runner is "Cee" for c, which has no mail address, and the address for
        // b.
        const QList<AccountSlot> list{{"L", "l@example.org", ""}, {"b", "b@example.org", ""}, {"c", "", "Cee"}};
        runTask(store().setString(prefkeys::kAccountsList.name, AccountSlot::encodeList(list)));
        runTask(store().setString(prefkeys::kAccountsActive.name, active));
        runTask(store().setBool(prefkeys::kFloatingFlagsMigrated.name, true));
    }
    // The legacy slot uses the bare key, the others a suffixed one: "fs_root" for c is stored as
    // "fs_root::a::c". The helpers below write these keys straight to the store, so the tests also
    // hold the repository to this key format.
    QString scoped(const char* key, const QString& id)
    {
        return id == "L" ? QString::fromLatin1(key) : QString::fromLatin1(key) + "::a::" + id;
    }
    void flag(const char* key, const QString& id, bool value) { runTask(store().setBool(scoped(key, id), value)); }
    void root(const QString& id, const QString& path) { runTask(store().setString(scoped("fs_root", id), path)); }

    std::unique_ptr<QuickButtonNotifier> notifier(Kind kind)
    {
        return std::make_unique<QuickButtonNotifier>(kind, routing(), channel, LocaleTag::parse(u"en_US"));
    }
    // Returns an empty map when the method was never called, so a missing call fails the
    // comparison instead of reading the last element of an empty list.
    QVariantMap lastCall(const QString& method)
    {
        const auto calls = runner.callsOf(method);
        return calls.isEmpty() ? QVariantMap() : calls.last().arguments.toMap();
    }
};

TEST_F(QuickButtonNotifierTest, CaptureKindSendsEverySlotWithItsHint)
{
    threeSlots("b");
    flag(prefkeys::kVoiceButton.name, "L", true); // no folder: left out
    flag(prefkeys::kVoiceButton.name, "c", true);
    root("c", "/srv/c");
    auto voice = notifier(Kind::voice);
    // The state belongs to the active slot b alone, so it is false although L and c have the
    // switch on.
    EXPECT_FALSE(voice->state()) << "the active slot's switch";

    runTask(voice->syncOverlay());
    const QVariantMap sent = lastCall("setVoiceOverlay");
    EXPECT_EQ(sent.value("enabled"), QVariant(true));
    // Counts the slots that exist, not the targets: three slots, one target. The target's "n" is
    // likewise its place among all slots, so c stays number 3 as the only entry.
    EXPECT_EQ(sent.value("accounts"), QVariant(qint64(3)));
    EXPECT_EQ(sent.value("targets").toList(),
              (QVariantList{QVariantMap{{"n", qint64(3)}, {"path", "/srv/c"}, {"clientId", "c"}, {"label", "Cee"}}}));
    EXPECT_TRUE(sent.value("hint").toString().startsWith("Click — start recording your voice"));

    // The notifier was made for en_US and is not made again. The next sync must look up the saved
    // language itself.
    runTask(routing().setAppLocale(QStringLiteral("ru")));
    runTask(voice->syncOverlay());
    EXPECT_TRUE(lastCall("setVoiceOverlay").value("hint").toString().startsWith(QStringLiteral("Клик — начать запись")))
        << "the saved language's text";
}

TEST_F(QuickButtonNotifierTest, SetStoresTheActiveSlotAndPublishesBeforeSending)
{
    threeSlots("b");
    auto textNote = notifier(Kind::textNote);
    // Starts false, so the check fails if the signal never comes, and also if it comes only after
    // the runner was called. The slot looks at the runner's calls at the moment of the signal.
    bool publishedBeforeSend = false;
    QObject::connect(textNote.get(), &NotifierBase::changed,
                     [&] { publishedBeforeSend = runner.callsOf("setTextNoteOverlay").isEmpty(); });
    runTask(textNote->set(true));
    EXPECT_TRUE(publishedBeforeSend);
    EXPECT_TRUE(textNote->state());
    EXPECT_TRUE(routing().getTextNoteButtonForSlot("b"));
    // Only the active slot's switch is written; the legacy slot's bare key stays untouched.
    EXPECT_FALSE(routing().getTextNoteButtonForSlot("L"));
    // Slot "b" has no folder: nothing qualifies, so the runner hears "off".
    EXPECT_EQ(lastCall("setTextNoteOverlay"),
              (QVariantMap{{"enabled", false}, {"targets", QVariantList()}, {"accounts", qint64(1)}, {"hint", ""}}));
}

// Each kind reads its own flag and builds its own target fields. One set of stored flags therefore
// gives four different payloads, checked without sending anything.
TEST_F(QuickButtonNotifierTest, ThreeSlotsWithDifferentFlagsPerKind)
{
    threeSlots("L");
    root("L", "/srv/l");
    root("b", "/srv/b");
    flag(prefkeys::kFloatingButton.name, "L", true);
    flag(prefkeys::kFloatingButton.name, "c", true);
    flag(prefkeys::kRemoteFloatingButton.name, "c", true); // no folder: still a target
    flag(prefkeys::kNotesButton.name, "b", true);
    // Only the floating kind reports the tunnel's owner: c gets "owner" true and L gets false.
    runTask(routing().setVpnOwnerSlot(QStringLiteral("c")));

    // The runner's maps carry no key order: compared as plain JSON.
    struct Case {
        Kind kind;
        nlohmann::json payload;
    };
    // The hint is taken from the payload under test, so this case checks that it is passed on, not
    // its wording. The check after the loop makes sure that it is not empty.
    const std::string notesHint = notifier(Kind::notes)->payload().hint->toStdString();
    for (const Case& c : {
             // L and c have the floating flag, so the numbers are 1 and 3 with b left out. The
             // floating and folder kinds have no "hint" key at all. The screenshot kind has no
             // flag set anywhere, so it takes the "off" form with an empty hint and "accounts" 1.
             Case{Kind::floating,
                  {{"method", "setFloatingOverlay"},
                   {"enabled", true},
                   {"targets",
                    {{{"n", 1}, {"clientId", "L"}, {"owner", false}}, {{"n", 3}, {"clientId", "c"}, {"owner", true}}}},
                   {"accounts", 3}}},
             Case{Kind::remoteFloating,
                  {{"method", "setFolderLauncherOverlay"},
                   {"enabled", true},
                   {"targets", {{{"n", 3}, {"clientId", "c"}, {"path", ""}}}},
                   {"accounts", 3}}},
             Case{Kind::notes,
                  {{"method", "setNotesOverlay"},
                   {"enabled", true},
                   {"targets", {{{"n", 2}, {"path", "/srv/b"}, {"clientId", "b"}, {"label", "b@example.org"}}}},
                   {"accounts", 3},
                   {"hint", notesHint}}},
             Case{Kind::screenshot,
                  {{"method", "setScreenshotOverlay"},
                   {"enabled", false},
                   {"targets", nlohmann::json::array()},
                   {"accounts", 1},
                   {"hint", ""}}},
         }) {
        // Dumping and parsing again turns the payload into the plain JSON type, whose objects
        // compare without regard to the order in which keys were added.
        EXPECT_EQ(nlohmann::json::parse(notifier(c.kind)->payload().toJson().dump()), c.payload)
            << QuickButtonNotifier::nameOf(c.kind).toStdString();
    }
    EXPECT_FALSE(notesHint.empty());
}

TEST_F(QuickButtonNotifierTest, TrayPlaceTurnsTheVpnButtonsOff)
{
    threeSlots("L");
    // With the buttons placed in the tray, set(true) still stores the slot's switch, but the
    // message to the runner says "off". The user's choice is thus kept while the place rules it
    // out.
    runTask(routing().setButtonsPlace(QStringLiteral("tray")));
    auto floating = notifier(Kind::floating);
    runTask(floating->set(true));
    EXPECT_TRUE(routing().getFloatingButtonForSlot("L"));
    EXPECT_EQ(lastCall("setFloatingOverlay"),
              (QVariantMap{{"enabled", false}, {"targets", QVariantList()}, {"accounts", qint64(1)}}));

    flag(prefkeys::kRemoteFloatingButton.name, "L", true);
    auto remote = notifier(Kind::remoteFloating);
    EXPECT_TRUE(remote->payload().enabled) << "the folder buttons ignore the place";
}

TEST_F(QuickButtonNotifierTest, ToggleFlipsAndReloadFollowsTheActiveSlot)
{
    threeSlots("L");
    flag(prefkeys::kRemoteFloatingButton.name, "c", true);
    auto remote = notifier(Kind::remoteFloating);
    // L's switch was off, so the toggle turns it on. Together with c's stored flag that makes two
    // targets.
    runTask(remote->toggle());
    EXPECT_TRUE(remote->state());
    EXPECT_TRUE(routing().getRemoteFloatingButtonForSlot("L"));
    EXPECT_EQ(lastCall("setFolderLauncherOverlay").value("targets").toList().size(), 2);

    runTask(routing().switchActiveSlot(QStringLiteral("b")));
    // The notifier keeps the state it had for L until reload() reads the flag of the new active
    // slot. For b that flag was never set, so the state becomes false.
    remote->reload();
    EXPECT_FALSE(remote->state());
    runTask(remote->syncOverlay());
    EXPECT_EQ(lastCall("setFolderLauncherOverlay").value("targets").toList().size(), 2) << "still every slot";
}

TEST_F(QuickButtonNotifierTest, RunnerErrorReachesTheCallerAfterTheStateChanged)
{
    threeSlots("L");
    runner.script("setPhotoOverlay", test::FakeRunnerAnswer::error("boom", "overlay failed"));
    auto photo = notifier(Kind::photo);
    // set() stores and publishes first and sends last. The runner's error therefore comes out to
    // the caller while the new state and the stored switch both stay on, with no rollback.
    EXPECT_ANY_THROW(runTask(photo->set(true)));
    EXPECT_TRUE(photo->state());
    EXPECT_TRUE(routing().getPhotoButtonForSlot("L"));
}

// Each name must survive the trip to a kind and back. An unknown name gives no kind, so callers
// have to test the result before using it, as the ASSERT does here.
TEST_F(QuickButtonNotifierTest, KindNames)
{
    for (const char* name : {"text-note", "voice", "notes", "photo", "screenshot", "floating", "remote-floating"}) {
        const auto kind = QuickButtonNotifier::kindNamed(QString::fromLatin1(name));
        ASSERT_TRUE(kind) << name;
        EXPECT_EQ(QuickButtonNotifier::nameOf(*kind), QString::fromLatin1(name));
    }
    EXPECT_FALSE(QuickButtonNotifier::kindNamed("vpn"));
}

} // namespace
} // namespace orbvane
