#pragma once

#include "features/screens/screen_fixture.h"

#include <QList>

namespace orbvane {

// The fixture sections of the app's core data, in seeding order: "prefs",
// "runner", "slots", "servers", "default", "folder", "fileServer" (over the
// services), then "account" and "vpnStatus" (over the container).
QList<FixtureSection> coreFixtureSections();

} // namespace orbvane
