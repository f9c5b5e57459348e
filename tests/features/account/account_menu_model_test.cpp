// The account menu of the app bars: its entries, switching (also to the
// active slot), adding, and removing the active slot against the account
// stand-in, with the busy flag cleared on every way out.
#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/models/account_slot.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "features/account/account_menu_button.h"
#include "features/container/app_container.h"
#include "l10n/app_localizations.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/account/account_server_stage.h"
#include "tests/support/free_port.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;
using test::runTask;

BillingAccount accountWithEmail(const QString& email)
{
    BillingAccount record;
    record.email = email;
    return record;
}

class AccountMenuModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The container is built from the server's options, so the server has to be running first.
        ASSERT_TRUE(server.started());
        app = std::make_unique<test::AppContainerFixture>(0, server.options());
    }

    AppContainer& container() { return app->container(); }
    RoutingRepository& routing() { return app->services().routing(); }

    // Writes the slots straight to the preferences. The list must not be empty, as its first entry
    // also supplies the legacy client id.
    void storeSlots(const QList<AccountSlot>& list, const QString& active)
    {
        PreferenceStore& store = app->services().preferences();
        runTask(store.setString(prefkeys::kLegacyClientId.name, list.first().clientId));
        runTask(store.setString(prefkeys::kAccountsList.name, AccountSlot::encodeList(list)));
        runTask(store.setString(prefkeys::kAccountsActive.name, active));
        // Has to follow the three writes: the services and the active id notifier then take up
        // what the preferences hold now, also when a test stores slots twice.
        app->services().reconcileSlots();
        container().accounts().activeSlotId().invalidate();
    }

    // The answer is what the removal question returns: true to confirm, false to refuse, an empty
    // optional when it is dismissed.
    std::unique_ptr<AccountMenuModel> menu(std::optional<bool> answer = true)
    {
        AccountMenuModel::Hooks hooks;
        hooks.confirmRemove = [this, answer]() -> QCoro::Task<std::optional<bool>> {
            ++asked;
            co_return answer;
        };
        // Joins request and outcome, so a test compares one string, such as "DELETE
        // /app/account/W/devices/7 failed".
        hooks.onAccountRequest = [this](const QString& request, bool ok) {
            requests << request + (ok ? " ok" : " failed");
        };
        return std::make_unique<AccountMenuModel>(accountMenuModelDeps(container()), english, std::move(hooks));
    }

    static QStringList values(const AccountMenuModel& model)
    {
        QStringList list;
        for (const AccountMenuEntry& entry : model.state().entries)
            list << entry.value;
        return list;
    }

    // Declared before the app and so destroyed after it, since members go in reverse order; the
    // container doesn't outlive the server it talks to.
    test::AccountServerStage server;
    std::unique_ptr<test::AppContainerFixture> app;
    const AppLocalizations english = lookupAppLocalizations(LocaleTag::parse(u"en"));
    int asked = 0;
    QStringList requests;
};

// --- entries ---------------------------------------------------------------------

TEST_F(AccountMenuModelTest, EntriesFollowTheSlotsAndWhichOneIsActive)
{
    const AccountSlot legacy{"L", "anna@example.org", ""};
    const AccountSlot work{"W", "bob@example.org", "Work"};
    // A single slot leaves nothing to switch to, so only the add entry remains.
    const auto onlyAdd = AccountMenuModel::entriesOf({legacy}, "L", english);
    ASSERT_EQ(onlyAdd.size(), 1);
    EXPECT_EQ(onlyAdd[0].value, AccountMenuModel::kAddValue);
    EXPECT_EQ(onlyAdd[0].icon, AppIcons::Name::PersonAdd);

    // Two slots and the add entry make three; no removal is offered while the legacy slot is
    // active.
    const auto legacyActive = AccountMenuModel::entriesOf({legacy, work}, "L", english);
    ASSERT_EQ(legacyActive.size(), 3);
    EXPECT_EQ(legacyActive[0].icon, AppIcons::Name::CheckCircle);
    EXPECT_EQ(legacyActive[1].icon, AppIcons::Name::PersonOutline);
    EXPECT_EQ(legacyActive[1].text, "Work");
    EXPECT_TRUE(legacyActive[1].dividerAfter);
    EXPECT_EQ(legacyActive[2].value, AccountMenuModel::kAddValue);

    // With W active, the removal entry comes fourth and the check mark moves to the second row.
    const auto otherActive = AccountMenuModel::entriesOf({legacy, work}, "W", english);
    ASSERT_EQ(otherActive.size(), 4);
    EXPECT_EQ(otherActive[0].icon, AppIcons::Name::PersonOutline);
    EXPECT_EQ(otherActive[1].icon, AppIcons::Name::CheckCircle);
    EXPECT_EQ(otherActive[3].value, AccountMenuModel::kRemoveValue);
    EXPECT_EQ(otherActive[3].text, english.premiumRemoveAccount());
}

// --- switching and adding ----------------------------------------------------------

TEST_F(AccountMenuModelTest, SwitchingOffersRemovalAndTheActiveSlotStartsItsServer)
{
    storeSlots({{"L", "anna@example.org", ""}, {"W", "bob@example.org", ""}}, "L");
    const auto model = menu();
    EXPECT_FALSE(values(*model).contains(AccountMenuModel::kRemoveValue));

    // The switch must reach both the stored client id and the notifier; the same model then offers
    // the removal.
    runTask(model->choose("W"));
    EXPECT_EQ(routing().getOrCreateClientId(), "W");
    EXPECT_EQ(container().accounts().activeSlotId().state(), "W");
    EXPECT_TRUE(values(*model).contains(AccountMenuModel::kRemoveValue));
    EXPECT_FALSE(model->state().busy);

    // The active slot's own entry: no switch, but the refresh and its
    // stopped server started again.
    FileServerController* server = app->services().fileServerController("W");
    ASSERT_NE(server, nullptr);
    // Stops the server and gives it a root, credentials and a free port, so that the start made by
    // choose() can succeed.
    runTask(server->stop());
    runTask(server->ensureDefaultRoot());
    runTask(server->setCredentials(QStringLiteral("anna"), QStringLiteral("secret-1")));
    runTask(server->setPort(test::freeLoopbackPort()));
    int refreshed = 0;
    // Counts signals, since choosing the active slot leaves the id at "W" and comparing ids would
    // not show the refresh.
    QObject::connect(&container().accounts().activeSlotId(), &NotifierBase::changed, [&refreshed] { ++refreshed; });
    runTask(model->choose("W"));
    EXPECT_EQ(routing().getOrCreateClientId(), "W");
    EXPECT_GE(refreshed, 1);
    EXPECT_TRUE(server->state().running) << server->state().error.value_or(QString()).toStdString();
    runTask(server->stop());
}

TEST_F(AccountMenuModelTest, AnUnknownIdLeavesTheActiveSlot)
{
    storeSlots({{"L", "anna@example.org", ""}, {"W", "bob@example.org", ""}}, "L");
    const auto model = menu();
    // An id that belongs to no slot changes nothing, and the busy flag has to be cleared on this
    // path as well.
    runTask(model->choose("nobody"));
    EXPECT_EQ(container().accounts().activeSlotId().state(), "L");
    EXPECT_FALSE(model->state().busy);
}

TEST_F(AccountMenuModelTest, AddingMakesAFreshSlotActive)
{
    storeSlots({{"L", "anna@example.org", ""}}, "L");
    const auto model = menu();
    runTask(model->choose(AccountMenuModel::kAddValue));
    const QList<AccountSlot> slotList = routing().listAccountSlots();
    ASSERT_EQ(slotList.size(), 2);
    // The new slot's id isn't known beforehand, so it is read from index 1, behind the legacy
    // slot.
    EXPECT_EQ(container().accounts().activeSlotId().state(), slotList[1].clientId);
    // Two slots, the add entry and, as the new slot isn't the legacy one, the removal entry make
    // four.
    EXPECT_EQ(values(*model).size(), 4);
}

// --- removing ------------------------------------------------------------------------

TEST_F(AccountMenuModelTest, RemovalGoesOnWhenTheDeviceCannotBeDeleted)
{
    storeSlots({{"L", "anna@example.org", ""}, {"W", "bob@example.org", ""}}, "W");
    // The device id and the active slot W form the request path /app/account/W/devices/7, which
    // the rule below answers with status 500.
    runTask(routing().setDeviceId(7));
    server.rules({{"DELETE /app/account/W/devices/7", {{"status", 500}, {"body", {{"detail", "boom"}}}}}});
    const auto model = menu();
    runTask(model->choose(AccountMenuModel::kRemoveValue));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(requests, QStringList{"DELETE /app/account/W/devices/7 failed"});
    EXPECT_TRUE(server.requestLines().contains("DELETE /app/account/W/devices/7"));
    // The failed request is reported, yet the slot goes all the same and L becomes active.
    ASSERT_EQ(routing().listAccountSlots().size(), 1);
    EXPECT_EQ(container().accounts().activeSlotId().state(), "L");
    EXPECT_FALSE(model->state().busy);
}

TEST_F(AccountMenuModelTest, ANoOrDismissedQuestionKeepsTheSlot)
{
    storeSlots({{"L", "anna@example.org", ""}, {"W", "bob@example.org", ""}}, "W");
    // Refusing is false and dismissing an empty optional; both must count as no. The second pass
    // uses the same stored slots, so the first must have left them alone.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        const auto model = menu(answer);
        runTask(model->choose(AccountMenuModel::kRemoveValue));
        EXPECT_EQ(routing().listAccountSlots().size(), 2);
        EXPECT_FALSE(model->state().busy);
    }
    // Covers both passes: without a yes, not even the device's delete request may be sent.
    EXPECT_TRUE(server.requestLines().isEmpty());
}

TEST_F(AccountMenuModelTest, TheLegacyAndTheLastSlotAreNeverRemoved)
{
    storeSlots({{"L", "anna@example.org", ""}, {"W", "bob@example.org", ""}}, "L");
    const auto model = menu();
    // Asked for directly, whatever the menu offered.
    runTask(model->removeCurrent());
    EXPECT_EQ(routing().listAccountSlots().size(), 2);

    // storeSlots() also writes the first entry as the legacy id, so W is the legacy and the last
    // slot at once.
    storeSlots({{"W", "bob@example.org", ""}}, "W");
    runTask(model->removeCurrent());
    EXPECT_EQ(routing().listAccountSlots().size(), 1);
    // Both refusals come before the question, so the user isn't asked about a slot that can't go.
    EXPECT_EQ(asked, 0);
}

// --- e-mail sync -----------------------------------------------------------------------

TEST_F(AccountMenuModelTest, TheRecordsEmailIsStoredOnTheSlotUnlessAnotherSlotHoldsIt)
{
    storeSlots({{"L", "anna@example.org", ""}, {"W", "", ""}}, "W");
    const auto model = menu();
    // Sets the record for W and waits for the active account, so that syncEmail() finds it loaded.
    container().accounts().answerAccount("W", accountWithEmail("bob@example.org"));
    runTask(container().accounts().activeAccount().future());
    runTask(model->syncEmail());
    EXPECT_EQ(routing().listAccountSlots()[1].email, "bob@example.org");

    container().accounts().answerAccount("W", accountWithEmail("anna@example.org"));
    runTask(container().accounts().activeAccount().future());
    runTask(model->syncEmail());
    EXPECT_EQ(routing().listAccountSlots()[1].email, "bob@example.org");
}

} // namespace
} // namespace orbvane
