// mock-location: the location override by hand, over --prefs. Every
// subcommand prints one JSON line; a place is {"name", "lat", "lng"}.
//   geocode QUERY --base URL                    the place the search finds,
//                                               or null (http to 127.0.0.1
//                                               is allowed here)
//   start NAME LAT LNG --fake-runner F [--calls C]
//                                               {"started", "active"}
//   stop --fake-runner F                        {"active"}
//   reconcile --fake-runner F                   {"running", "active"}
//   favorites list | add NAME LAT LNG | remove LAT LNG
//                                               the favourites afterwards
//   screen --fake-runner F [--base URL] STEP... the page's logic opened, then
//                                               each step in order (below)
// F is the fake runner's script (method name to {"value": V}, ...); C gets
// the runner's calls as JSON lines. The screen's steps: --search Q,
// --search-twice Q (submitted twice without waiting), --favorite-found,
// --start-found, --start-favorite N (0-based), --stop, --resume (the app
// comes back to the foreground).
#include "core/i18n/locale_tag.h"
#include "core/net/http_client.h"
#include "core/util/json_qstring.h"
#include "features/container/app_container.h"
#include "features/mocklocation/active_mock_notifier.h"
#include "features/mocklocation/geocoding_service.h"
#include "features/mocklocation/mock_favorites_notifier.h"
#include "features/mocklocation/mock_location_controller.h"
#include "features/mocklocation/mock_location_screen_model.h"
#include "features/mocklocation/mock_location_services.h"
#include "l10n/app_localizations_lookup.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/scripted_app.h"

#include <cmath>
#include <memory>

namespace orbvane::devtool::mock_location_command {
namespace {

using Json = nlohmann::ordered_json;

const char* const kUsage =
    "usage: mock-location geocode QUERY --base URL | start NAME LAT LNG --fake-runner F [--calls C] | "
    "stop --fake-runner F | reconcile --fake-runner F | favorites list|add NAME LAT LNG|remove LAT LNG | "
    "screen --fake-runner F [--base URL] [--search Q] [--search-twice Q] [--favorite-found] [--start-found] "
    "[--start-favorite N] [--stop] [--resume]...";

Json placeJson(const std::optional<MockLocation>& place)
{
    return place ? place->toJson() : Json();
}

double coordinate(const QString& text, double bound)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > bound)
        throw UsageError(QStringLiteral("not a coordinate: %1").arg(text).toStdString());
    return value;
}

MockLocation placeFrom(const QString& name, const QString& lat, const QString& lng)
{
    return MockLocation{.name = name, .lat = coordinate(lat, 90), .lng = coordinate(lng, 180)};
}

void print(DevtoolContext& ctx, const Json& line)
{
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
}

GeocodingService geocodingAt(HttpClient& http, TimerSource& timers, const QString& base)
{
    GeocodingOptions options;
    options.base = base;
    options.allowLoopbackHttp = true;
    return GeocodingService(http, timers, options);
}

int geocode(DevtoolContext& ctx, const Args& words)
{
    if (words.words().size() != 1 || words.value("--base").isEmpty())
        throw UsageError(kUsage);
    HttpClient http;
    QtTimerSource timers;
    GeocodingService geocoding = geocodingAt(http, timers, words.value("--base"));
    print(ctx, placeJson(ctx.wait(geocoding.search(words.words().first()))));
    return 0;
}

int start(DevtoolContext& ctx, const Args& words)
{
    if (words.words().size() != 3)
        throw UsageError(kUsage);
    const MockLocation place = placeFrom(words.words()[0], words.words()[1], words.words()[2]);
    ScriptedApp app(ctx, words.value("--fake-runner"));
    const bool started = ctx.wait(app.container().mockLocationServices().mockLocation().start(place));
    print(ctx, Json{{"started", started},
                    {"active", placeJson(app.container().mockLocationServices().activeMock().state())}});
    app.writeCalls(words.value("--calls"));
    ctx.flush();
    return 0;
}

int stop(DevtoolContext& ctx, const Args& words)
{
    if (!words.words().isEmpty())
        throw UsageError(kUsage);
    ScriptedApp app(ctx, words.value("--fake-runner"));
    ctx.wait(app.container().mockLocationServices().mockLocation().stop());
    print(ctx, Json{{"active", placeJson(app.container().mockLocationServices().activeMock().state())}});
    ctx.flush();
    return 0;
}

int reconcile(DevtoolContext& ctx, const Args& words)
{
    if (!words.words().isEmpty())
        throw UsageError(kUsage);
    ScriptedApp app(ctx, words.value("--fake-runner"));
    const bool running = ctx.wait(app.container().mockLocationServices().mockLocation().reconcile());
    print(ctx, Json{{"running", running},
                    {"active", placeJson(app.container().mockLocationServices().activeMock().state())}});
    ctx.flush();
    return 0;
}

int favorites(DevtoolContext& ctx, const Args& words)
{
    const QStringList& args = words.words();
    MockFavoritesNotifier favorites(ctx.routing());
    const QString action = args.value(0);
    if (action == QLatin1String("add") && args.size() == 4)
        ctx.wait(favorites.add(placeFrom(args[1], args[2], args[3])));
    else if (action == QLatin1String("remove") && args.size() == 3)
        ctx.wait(favorites.remove(placeFrom(QString(), args[1], args[2])));
    else if (action != QLatin1String("list") || args.size() != 1)
        throw UsageError(kUsage);
    Json list = Json::array();
    for (const MockLocation& place : favorites.state())
        list.push_back(place.toJson());
    print(ctx, list);
    ctx.flush();
    return 0;
}

Json cardJson(const std::optional<MockPlaceCard>& card, const char* titleName)
{
    if (!card)
        return Json();
    return Json{{titleName, card->title}, {"subtitle", card->subtitle}};
}

Json viewJson(const MockLocationView& view, const QStringList& snacks)
{
    Json favorites = Json::array();
    for (const MockPlaceCard& favorite : view.favorites)
        favorites.push_back(
            Json{{"name", favorite.title}, {"subtitle", favorite.subtitle}, {"marked", favorite.marked}});
    Json snackList = Json::array();
    for (const QString& snack : snacks)
        snackList.push_back(snack);
    return Json{{"available", view.available},
                {"setupCard", view.setupCard},
                {"active", cardJson(view.active, "title")},
                {"found", cardJson(view.foundCard, "name")},
                {"favorites", favorites},
                {"count", view.favorites.size()},
                {"snacks", snackList}};
}

void runStep(DevtoolContext& ctx, MockLocationScreenModel& model, const QString& step, const QString& value)
{
    if (step == QLatin1String("--search")) {
        model.setSearchText(value);
        ctx.wait(model.search());
    } else if (step == QLatin1String("--search-twice")) {
        model.setSearchText(value);
        QCoro::Task<void> first = model.search();
        QCoro::Task<void> second = model.search();
        ctx.wait(std::move(second));
        ctx.wait(std::move(first));
    } else if (step == QLatin1String("--favorite-found")) {
        ctx.wait(model.addFoundToFavorites());
    } else if (step == QLatin1String("--start-found")) {
        ctx.wait(model.startFound());
    } else if (step == QLatin1String("--start-favorite")) {
        bool ok = false;
        const int index = value.toInt(&ok);
        if (!ok)
            throw UsageError("--start-favorite takes a number from 0");
        ctx.wait(model.startFavorite(index));
    } else if (step == QLatin1String("--stop")) {
        ctx.wait(model.stop());
    } else if (step == QLatin1String("--resume")) {
        ctx.wait(model.recheck());
    }
}

int screen(DevtoolContext& ctx, const Args& words)
{
    if (!words.words().isEmpty())
        throw UsageError(kUsage);
    ScriptedApp app(ctx, words.value("--fake-runner"));
    AppContainer& container = app.container();
    HttpClient http;
    std::optional<GeocodingService> atBase;
    if (!words.value("--base").isEmpty())
        atBase.emplace(geocodingAt(http, app.timers(), words.value("--base")));
    MockLocationScreenModel model(
        container.mockLocationServices().mockLocation(),
        atBase ? *atBase : container.mockLocationServices().geocoding(), container.mockLocationServices().activeMock(),
        container.mockLocationServices().mockFavorites(), lookupAppLocalizations(LocaleTag::parse(u"en")));
    QStringList snacks;
    QObject::connect(&model, &MockLocationScreenModel::snackRequested, &model,
                     [&snacks](const QString& text) { snacks.append(text); });
    // What the page does when it opens.
    ctx.wait(model.recheck());
    for (const auto& [step, value] : words.given())
        runStep(ctx, model, step, value);
    print(ctx, viewJson(model.state(), snacks));
    ctx.flush();
    return 0;
}

// Each subcommand's options; the rest of its words are its arguments.
const ArgOption kFakeRunner{"--fake-runner", ArgKind::value, "F"};
const ArgTable kGeocodeOptions{{"--base", ArgKind::value, "URL", true}};
const ArgTable kStartOptions{kFakeRunner, {"--calls", ArgKind::value, "C"}};
const ArgTable kRunnerOptions{kFakeRunner};
const ArgTable kScreenOptions{kFakeRunner,
                              {"--base", ArgKind::value, "URL"},
                              {"--search", ArgKind::list, "Q"},
                              {"--search-twice", ArgKind::list, "Q"},
                              {"--favorite-found", ArgKind::flag},
                              {"--start-found", ArgKind::flag},
                              {"--start-favorite", ArgKind::list, "N"},
                              {"--stop", ArgKind::flag},
                              {"--resume", ArgKind::flag}};

int mockLocationCommand(DevtoolContext& ctx, const QStringList& args)
{
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("geocode"))
        return geocode(ctx, Args::parse(rest, kGeocodeOptions));
    if (sub == QLatin1String("start"))
        return start(ctx, Args::parse(rest, kStartOptions));
    if (sub == QLatin1String("stop"))
        return stop(ctx, Args::parse(rest, kRunnerOptions));
    if (sub == QLatin1String("reconcile"))
        return reconcile(ctx, Args::parse(rest, kRunnerOptions));
    if (sub == QLatin1String("favorites"))
        return favorites(ctx, Args::parse(rest, {}));
    if (sub == QLatin1String("screen"))
        return screen(ctx, Args::parse(rest, kScreenOptions));
    throw UsageError(kUsage);
}

} // namespace

const CommandSyntax kSyntax{"mock-location",
                            {"geocode QUERY --base URL", "start NAME LAT LNG --fake-runner F [--calls C]",
                             "stop --fake-runner F", "reconcile --fake-runner F",
                             "favorites list|add NAME LAT LNG|remove LAT LNG",
                             "screen --fake-runner F [--base URL] [--search Q] [--search-twice Q] [--favorite-found] "
                             "[--start-found] [--start-favorite N] [--stop] [--resume]..."},
                            "the location override by hand"};
ORBVANE_DEVTOOL_COMMAND(kSyntax, mockLocationCommand);

} // namespace orbvane::devtool::mock_location_command
