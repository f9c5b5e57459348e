#pragma once

#include "core/storage/memory_keychain.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace orbvane::test {

// A settings repository over a fresh preference file, a memory keychain
// that stands in for the system one, and a clock that stands still.
class RoutingFixture : public ::testing::Test {
protected:
    RoutingFixture() : store(std::make_unique<PreferenceStore>(dir.filePath("prefs.json"))), clock(1'700'000'000'000)
    {
        keychain.standsInForSystem = true;
    }

    void TearDown() override
    {
        // Nothing of the repository may still be running when it goes.
        if (repo)
            runTask(repo->secretsMoved());
        runTask(store->flush());
    }

    RoutingRepository& routing()
    {
        if (!repo)
            repo = std::make_unique<RoutingRepository>(*store, keychain, clock);
        return *repo;
    }

    // A new repository over the same store: its once-per-instance work
    // runs again.
    RoutingRepository& freshRouting()
    {
        if (repo)
            runTask(repo->secretsMoved());
        repo.reset();
        return routing();
    }

    // The preference file as the next run (or the daemon) would read it.
    PreferenceStore persisted()
    {
        runTask(store->flush());
        return PreferenceStore(dir.filePath("prefs.json"));
    }

    TempDir dir;
    std::unique_ptr<PreferenceStore> store;
    MemoryKeychain keychain;
    ManualClock clock;
    std::unique_ptr<RoutingRepository> repo;
};

} // namespace orbvane::test
