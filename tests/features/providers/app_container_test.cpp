/*
 * Checks that the container passes on the repository, store, keychain and clock of the services it
 * is given instead of making its own. Addresses are compared, since equal values would not reveal
 * a second instance.
 */
#include "core/routing/my_server_ids_notifier.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "features/providers/app_container.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::runTask;

TEST(AppContainer, HandsOutOneSettingsRepositoryOverTheGivenStore)
{
    orbvane::test::CoreServicesFixture fixture;
    auto& store = fixture.services().preferences();
    AppContainer container(fixture.services());

    auto& routing = container.routing();
    EXPECT_EQ(&routing, &container.routing());
    EXPECT_EQ(&routing, &fixture.services().routing());
    EXPECT_EQ(&routing.preferences(), &store);
    EXPECT_EQ(&container.preferences(), &store);
    EXPECT_EQ(&container.keychain(), &fixture.keychain());
    EXPECT_EQ(&container.clock(), &fixture.clock());
    // Written through the container's repository and read from the fixture's store, which shows
    // that both use the same data.
    runTask(routing.setLaunchOnBoot(true));
    EXPECT_EQ(store.getBool("orbvane.app.launch_on_boot.v1"), true);
    EXPECT_EQ(&container.myServerIds(), &container.myServerIds());
    EXPECT_TRUE(container.myServerIds().state().isEmpty());
    fixture.flush();
}
