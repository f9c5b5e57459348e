#pragma once

#include "core/util/app_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace orbvane {

struct FixtureScope;

// A fixture that cannot be applied: an unknown section (named), or a
// section whose value is malformed or cannot be seeded (named, with the
// reason).
class FixtureError : public AppError {
public:
    using AppError::AppError;
};

// When a section is seeded: over the services before the container is made
// (the container's notifiers read stored values when they are made), or
// once the container exists (it answers in place of a server or listens to
// the runner).
enum class FixturePhase { services, container };

// One section of a fixture: its name (the fixture's top-level key), its
// phase and its seeder. A seeder throws FormatError, or any AppError, with
// the reason when the value is malformed or cannot be seeded.
struct FixtureSection {
    QString name;
    FixturePhase phase = FixturePhase::services;
    QCoro::Task<void> (*seed)(FixtureScope& scope, nlohmann::ordered_json value) = nullptr;
};

// The data a screen is shown with, from the devtool (`ui screenshot
// --fixture FILE`, `ui texts`, `ui keys`) and the tests: a JSON object of
// sections, each seeded by the seeder registered under its name. Sections
// are seeded in the order they were registered (a server list before its
// default, the slots before their account), whatever the fixture's order.
//
// Each screen area registers the sections of its data beside its screen
// with ORBVANE_FIXTURE_SECTION; the sections of the app's core data
// ("prefs", "servers", "default", "slots", "account", "vpnStatus",
// "fileServer", "folder", "runner") are registered here.
class ScreenFixture {
public:
    // The empty fixture.
    ScreenFixture();
    // Throws FixtureError for anything but an object, and for a key that
    // names no registered section.
    explicit ScreenFixture(nlohmann::ordered_json fixture);
    // The text of a fixture file; throws FixtureError when it is not JSON.
    static ScreenFixture parse(const QByteArray& text);

    const nlohmann::ordered_json& json() const { return _json; }

    // Seeds the sections of the services phase.
    QCoro::Task<void> seedServices(FixtureScope& scope) const;
    // Seeds the sections of the container phase; SCOPE names the container.
    QCoro::Task<void> seedContainer(FixtureScope& scope) const;

    // The registered sections, in seeding order.
    static QStringList sectionNames();
    // Adds SECTION after those registered so far. The same name and phase
    // again is the same file's second copy (the devtool links the features
    // library twice) and is kept once; a name with another phase is a
    // programming error (aborts).
    static void registerSection(FixtureSection section);

private:
    QCoro::Task<void> seed(FixtureScope& scope, FixturePhase phase) const;

    nlohmann::ordered_json _json;
};

// Registers a fixture section from the file that holds it.
struct FixtureSectionRegistrar {
    explicit FixtureSectionRegistrar(FixtureSection section);
};

} // namespace orbvane

#define ORBVANE_FIXTURE_CONCAT_INNER(a, b) a##b
#define ORBVANE_FIXTURE_CONCAT(a, b) ORBVANE_FIXTURE_CONCAT_INNER(a, b)
// ORBVANE_FIXTURE_SECTION("name", FixturePhase::services, seeder): put it in
// the screen's own .cpp file, which the route table's factory keeps linked
// (a file nothing refers to is left out of a static library's users).
#define ORBVANE_FIXTURE_SECTION(name, phase, seed)                                                                     \
    static const ::orbvane::FixtureSectionRegistrar ORBVANE_FIXTURE_CONCAT(orbvaneFixtureSection_, __LINE__)(          \
        ::orbvane::FixtureSection{QStringLiteral(name), phase, seed})
