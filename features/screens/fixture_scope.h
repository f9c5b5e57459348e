#pragma once

#include <QString>

namespace orbvane {

class AppContainer;
class CoreServices;
class FixtureRunner;

// What a fixture's sections seed: the services, then the container made
// over them, the run's scripted runner and a folder of the run's own.
struct FixtureScope {
    CoreServices& core;
    // None while the services alone are seeded, before the container is
    // made (ScreenFixture::seedServices).
    AppContainer* container = nullptr;
    // None: a section that needs the runner fails.
    FixtureRunner* runner = nullptr;
    // Where a section makes the folders it needs (a temporary folder that
    // outlives the run's screens); empty: such a section fails.
    QString scratchFolder;
};

} // namespace orbvane
