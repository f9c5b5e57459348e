/*
 * Checks that notifiers over the own-server settings publish what the store holds when they are
 * built, and that a later write stays invisible until reload(). One repository does the writing
 * while the notifiers read through the same store and keychain, so a write has to finish before
 * the construction or reload that should show it.
 */
#include "core/routing/home_lan_probes_notifier.h"
#include "core/routing/home_lan_subnets_notifier.h"
#include "core/routing/home_route_server_id_notifier.h"
#include "core/routing/internet_route_server_ids_notifier.h"
#include "core/routing/my_server_ids_notifier.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/preference_store.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::runTask;

TEST(SelfServerNotifiers, PublishTheStoreAndRepublishOnReload)
{
    orbvane::test::TempDir dir;
    PreferenceStore store(dir.filePath("prefs.json"));
    MemoryKeychain keychain;
    SelfServerRepository writer(store, keychain);
    // Both writes run to completion before a notifier exists, so the first expectations test the
    // constructors alone.
    runTask(writer.markMyServer("s1"));
    runTask(writer.setLanProbe("s1", QStringLiteral("192.168.1.10:22")));

    MyServerIdsNotifier ids(store, keychain);
    HomeLanSubnetsNotifier subnets(store, keychain);
    HomeLanProbesNotifier probes(store, keychain);
    HomeRouteServerIdNotifier homeRoute(store, keychain);
    InternetRouteServerIdsNotifier internet(store, keychain);
    EXPECT_EQ(ids.state(), QStringList{"s1"});
    EXPECT_EQ(probes.state(), (ServerIdEntries{{"s1", "192.168.1.10:22"}}));
    EXPECT_TRUE(subnets.state().isEmpty());
    EXPECT_EQ(homeRoute.state(), std::nullopt);
    EXPECT_TRUE(internet.state().isEmpty());

    // Writers change the store, then reload the matching notifier.
    runTask(writer.setHomeRouteServerId(QStringLiteral("s1")));
    runTask(writer.setInternetRouteEnabled("s1", true));
    EXPECT_EQ(homeRoute.state(), std::nullopt) << "published only on reload";
    // The spy is attached after the write, so its count of 1 belongs to reload() and not to the
    // repository.
    QSignalSpy changed(&homeRoute, &HomeRouteServerIdNotifier::changed);
    homeRoute.reload();
    internet.reload();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(homeRoute.state(), QStringLiteral("s1"));
    EXPECT_EQ(internet.state(), QStringList{"s1"});
    // Flushed while `dir` is still in scope, because the store's file lies in that directory.
    runTask(store.flush());
}
