// The account menu's start: the slot merge after the first frame and the
// refresh of what depends on the active account.
#include "core/models/account_slot.h"
#include "core/storage/preference_keys.h"
#include "core/storage/routing_repository.h"
#include "features/account/account_menu_start.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using test::runTask;

// Records each callback of the start as a word in calls, so a test can check both which ones ran
// and in what order. A plain QObject stands in for the button.
class AccountMenuStartTest : public ::testing::Test {
protected:
    test::CoreServicesFixture fixture;
    QStringList calls;
    QObject button;

    RoutingRepository& routing() { return fixture.services().routing(); }

    AccountMenuStart start()
    {
        // The hooks capture this, so the returned object must not outlive the fixture.
        return AccountMenuStart(routing(), {
                                               .setActiveSlot = [this](const QString& id) { calls << "active " + id; },
                                               .invalidateWebDavClients = [this] { calls << "webdav"; },
                                               .invalidateActiveAccount = [this] { calls << "account"; },
                                               .invalidateDeviceStatus = [this] { calls << "devices"; },
                                               .rebuild = [this] { calls << "rebuild"; },
                                           });
    }
    void storeSlots(const QList<AccountSlot>& list, const QString& active)
    {
        PreferenceStore& store = fixture.services().preferences();
        runTask(store.setString(prefkeys::kLegacyClientId.name, list.first().clientId));
        runTask(store.setString(prefkeys::kAccountsList.name, AccountSlot::encodeList(list)));
        runTask(store.setString(prefkeys::kAccountsActive.name, active));
    }
};

TEST_F(AccountMenuStartTest, MergeThatDropsASlotRefreshesEverything)
{
    // The e-mails differ only in case and still count as one account, so two slots become one.
    storeSlots({{"L", "anna@example.org", ""}, {"b", "Anna@Example.org", ""}}, "b");
    auto menu = start();
    EXPECT_TRUE(runTask(menu.afterFirstFrame(&button)));
    EXPECT_EQ(routing().listAccountSlots().size(), 1);
    // The surviving id is read back from the repository, not fixed here. The active slot comes
    // before the three refreshes, which depend on it, and the rebuild comes last.
    EXPECT_EQ(calls,
              (QStringList{"active " + routing().getOrCreateClientId(), "webdav", "account", "devices", "rebuild"}));
}

TEST_F(AccountMenuStartTest, NothingToMergeChangesNothing)
{
    storeSlots({{"L", "anna@example.org", ""}, {"b", "bob@example.org", ""}}, "b");
    auto menu = start();
    EXPECT_FALSE(runTask(menu.afterFirstFrame(&button)));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(AccountMenuStartTest, ButtonGoneBeforeTheMergeEnds)
{
    storeSlots({{"L", "anna@example.org", ""}, {"b", "anna@example.org", ""}}, "b");
    auto menu = start();
    auto* shortLived = new QObject;
    // QPointer turns null when its object is deleted, so the start gets a button that is already
    // gone. The equal e-mails would allow a merge, and still no hook may run.
    QPointer<QObject> watched(shortLived);
    delete shortLived;
    EXPECT_FALSE(runTask(menu.afterFirstFrame(watched)));
    EXPECT_TRUE(calls.isEmpty());

    // Called directly, the refresh still covers the three data sources; only the rebuild needs a
    // living button.
    menu.invalidate(watched);
    EXPECT_EQ(calls, (QStringList{"webdav", "account", "devices"})) << "no rebuild of a gone button";
}

} // namespace
} // namespace orbvane
