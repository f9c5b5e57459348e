/*
 * Checks a JSON fixture against a shared registry of sections and runs the matching seeders.
 * Construction rejects unknown keys, so a typo fails before anything is seeded. Seeding takes two
 * calls, first for the services and then for the container, and both walk the registry rather than
 * the fixture, so registration order decides. A seeder's failure comes out as a FixtureError
 * naming its section.
 */
#include "features/screens/screen_fixture.h"

#include "core/util/json_qstring.h"
#include "features/screens/core_fixture_sections.h"

#include <QList>

#include <algorithm>

namespace orbvane {
namespace {

// The registered sections in seeding order: the core ones first, then the
// screen areas' in the order their files registered them.
QList<FixtureSection>& registry()
{
    // Built on first use, so a registrar running during static initialisation finds the core
    // sections already in place, whichever file is initialised first.
    static QList<FixtureSection> sections = coreFixtureSections();
    return sections;
}

// The result points into the registry's list, and a later registration may move its elements, so
// it is for immediate use only.
const FixtureSection* findSection(const QString& name)
{
    const auto& sections = registry();
    const auto found =
        std::find_if(sections.begin(), sections.end(), [&](const FixtureSection& s) { return s.name == name; });
    return found == sections.end() ? nullptr : &*found;
}

QString sectionFailure(const QString& name, const QString& reason)
{
    return QStringLiteral("fixture section \"%1\": %2").arg(name, reason);
}

} // namespace

ScreenFixture::ScreenFixture() : _json(nlohmann::ordered_json::object()) {}

ScreenFixture::ScreenFixture(nlohmann::ordered_json fixture) : _json(std::move(fixture))
{
    // items() also walks arrays, so without this check an empty array would pass as an empty
    // fixture.
    if (!_json.is_object())
        throw FixtureError("a fixture is a JSON object of sections");
    for (const auto& [key, value] : _json.items()) {
        const QString name = QString::fromStdString(key);
        if (!findSection(name))
            throw FixtureError(QStringLiteral("unknown fixture section \"%1\" (known: %2)")
                                   .arg(name, sectionNames().join(QStringLiteral(", "))));
    }
}

ScreenFixture ScreenFixture::parse(const QByteArray& text)
{
    nlohmann::ordered_json json;
    try {
        json = nlohmann::ordered_json::parse(text.constBegin(), text.constEnd());
    } catch (const nlohmann::json::parse_error& error) {
        throw FixtureError(QStringLiteral("a fixture is not JSON: %1").arg(QString::fromUtf8(error.what())));
    }
    return ScreenFixture(std::move(json));
}

QCoro::Task<void> ScreenFixture::seedServices(FixtureScope& scope) const
{
    auto seeding = seed(scope, FixturePhase::services);
    co_await std::move(seeding);
}

QCoro::Task<void> ScreenFixture::seedContainer(FixtureScope& scope) const
{
    auto seeding = seed(scope, FixturePhase::container);
    co_await std::move(seeding);
}

QCoro::Task<void> ScreenFixture::seed(FixtureScope& scope, FixturePhase phase) const
{
    // A copy: a later registration may grow the registry meanwhile.
    const QList<FixtureSection> sections = registry();
    for (const FixtureSection& section : sections) {
        const auto value = _json.find(section.name.toStdString());
        // A section of the other phase is passed over without an error, as is one that the fixture
        // does not mention.
        if (section.phase != phase || value == _json.end())
            continue;
        QString failure;
        try {
            // The seeder receives its own copy of the value, so it can change it or hold it across
            // suspensions while the fixture stays as parsed.
            auto seeding = section.seed(scope, *value);
            co_await std::move(seeding);
        } catch (const AppError& error) {
            failure = error.message();
        } catch (const nlohmann::json::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // Throwing ends the loop: later sections are not seeded, and those already seeded are not
        // undone.
        if (!failure.isEmpty())
            throw FixtureError(sectionFailure(section.name, failure));
    }
}

QStringList ScreenFixture::sectionNames()
{
    QStringList names;
    for (const FixtureSection& section : registry())
        names.append(section.name);
    return names;
}

void ScreenFixture::registerSection(FixtureSection section)
{
    if (const FixtureSection* known = findSection(section.name)) {
        // A program that links the features library and the app's shared
        // library (the devtool) runs each screen file's registration twice,
        // into this one registry: the second copy is the same section.
        if (known->phase != section.phase)
            qFatal("fixture section \"%s\" registered twice", qPrintable(section.name));
        // The first registration keeps its seeder and its place in the order.
        return;
    }
    registry().append(std::move(section));
}

// Registration happens in a constructor so that a static object at namespace scope can do it while
// its file is initialised.
FixtureSectionRegistrar::FixtureSectionRegistrar(FixtureSection section)
{
    ScreenFixture::registerSection(std::move(section));
}

} // namespace orbvane
