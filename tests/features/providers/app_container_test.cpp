#include "core/routing/my_server_ids_notifier.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/clock.h"
#include "features/providers/app_container.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::runTask;

TEST(AppContainer, HandsOutOneSettingsRepositoryOverTheGivenStore)
{
    orbvane::test::TempDir dir;
    PreferenceStore store(dir.filePath("prefs.json"));
    MemoryKeychain keychain;
    ManualClock clock;
    AppContainer container(store, keychain, clock);

    auto& routing = container.routing();
    EXPECT_EQ(&routing, &container.routing());
    EXPECT_EQ(&routing.preferences(), &store);
    runTask(routing.setLaunchOnBoot(true));
    EXPECT_EQ(store.getBool("orbvane.app.launch_on_boot.v1"), true);
    EXPECT_EQ(&container.myServerIds(), &container.myServerIds());
    EXPECT_TRUE(container.myServerIds().state().isEmpty());
    runTask(routing.secretsMoved());
    runTask(store.flush());
}
