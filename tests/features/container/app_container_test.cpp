/*
 * Checks that the container hands out the services it was given instead of building a second set.
 * Addresses are compared to prove that two paths lead to one object, and values are written
 * through one path and read back through another to prove that they share storage. A second
 * settings repository or store would let screens disagree about the same setting.
 */
#include "channel/in_process_messenger.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/routing/kill_switch_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/routing/routing_rules_notifier.h"
#include "core/routing/ru_route_target_notifier.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/manual_timer_source.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/container/app_container.h"
#include "tests/support/core_services_fixture.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::runTask;

TEST(AppContainer, HandsOutOneSettingsRepositoryOverTheGivenStore)
{
    orbvane::test::AppContainerFixture app;
    auto& fixture = app.core;
    auto& store = fixture.services().preferences();
    AppContainer& container = app.container();

    auto& routing = container.core().routing();
    EXPECT_EQ(&routing, &container.core().routing());
    // Same address as the fixture's own repository, so the container did not make one of its own.
    EXPECT_EQ(&routing, &fixture.services().routing());
    EXPECT_EQ(&routing.preferences(), &store);
    EXPECT_EQ(&container.core().preferences(), &store);
    EXPECT_EQ(&container.core().keychain(), &fixture.keychain());
    EXPECT_EQ(&container.core().clock(), &fixture.clock());
    runTask(routing.setLaunchOnBoot(true));
    // Read by its raw key from the store, past the repository, which pins both the store and the
    // key under which the setting is kept.
    EXPECT_EQ(store.getBool("orbvane.app.launch_on_boot.v1"), true);
    EXPECT_EQ(&container.core().myServerIds(), &container.core().myServerIds());
    EXPECT_TRUE(container.core().myServerIds().state().isEmpty());
    fixture.flush();
}

TEST(AppContainer, HoldsOneChannelOverTheMessengerAndTheRoutingStateOverTheOneRepository)
{
    orbvane::test::AppContainerFixture app;
    auto& fixture = app.core;
    orbvane::test::FakeRunner runner(app.messenger.platformEnd());
    // The answer must be scripted before the channel asks. The text "connected" comes back as
    // VpnState::connected.
    runner.script("getStatus", orbvane::test::FakeRunnerAnswer::reply("connected"));
    AppContainer& container = app.container();

    EXPECT_EQ(&container.graph().vpnChannel(), &container.graph().vpnChannel());
    EXPECT_EQ(runTask(container.graph().vpnChannel().getStatus()), VpnState::connected);
    EXPECT_EQ(&container.core().billing(), &fixture.services().billing());

    runTask(container.graph().killSwitch().set(true));
    // Written through the notifier and read from the fixture's repository, so the notifier holds
    // no private copy of the settings.
    EXPECT_TRUE(fixture.services().routing().getKillSwitch());
    runTask(container.graph().ruRouteTarget().set("__direct__"));
    EXPECT_EQ(fixture.services().routing().getRuRouteTarget(), "__direct__");
    EXPECT_TRUE(container.graph().routingRules().state().isEmpty());
    fixture.flush();
}
