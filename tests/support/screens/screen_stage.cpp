/*
 * Puts one page of the app on show for a test. A Seed gathers fixture sections as JSON, seed()
 * writes them into the services and then the container, and open() sets the look, routes to the
 * page and builds the root view that the reading and grabbing methods work on. Seed before opening
 * if the page should find the data when it is built; opening again replaces the view.
 */
#include "tests/support/screens/screen_stage.h"

#include "core/app/core_services.h"
#include "core/storage/routing_repository.h"
#include "core/util/json_qstring.h"
#include "core/util/wait_for_task.h"
#include "features/container/app_container.h"
#include "features/preferences/app_locale_notifier.h"
#include "features/preferences/app_preference_notifiers.h"
#include "features/preferences/app_theme_mode_notifier.h"
#include "features/router/app_router.h"
#include "features/screens/fixture_scope.h"
#include "features/screens/screen.h"
#include "features/screens/screen_fixture.h"
#include "features/shell/app_shell.h"
#include "features/shell/root_view.h"
#include "features/shell/shell_services.h"
#include "tests/support/test_paths.h"

#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

namespace orbvane::test {
namespace {

using Json = nlohmann::ordered_json;

// An absent text becomes a JSON null, so the key is still written: defaultServer(std::nullopt)
// gives "default": null and does not leave the section out.
Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json();
}

} // namespace

// --- Seed -----------------------------------------------------------------

ScreenStage::Seed& ScreenStage::Seed::pref(const QString& key, Json value)
{
    // Indexing a null JSON value creates an object, so the first call makes the section; a
    // repeated key replaces its value.
    _json["prefs"][key.toStdString()] = std::move(value);
    return *this;
}

ScreenStage::Seed& ScreenStage::Seed::server(const QString& link, const std::optional<QString>& id)
{
    // Without an id the entry is the bare link string; with one it is an object holding "id" and
    // "link". The first push_back creates the array.
    _json["servers"].push_back(id ? Json{{"id", *id}, {"link", link}} : Json(link));
    return *this;
}

ScreenStage::Seed& ScreenStage::Seed::defaultServer(const std::optional<QString>& id)
{
    _json["default"] = textOrNull(id);
    return *this;
}

ScreenStage::Seed& ScreenStage::Seed::slot(const QString& clientId, const QString& email,
                                           const std::optional<QString>& label)
{
    Json slot{{"clientId", clientId}, {"email", email}};
    if (label)
        slot["label"] = *label;
    _json["slots"].push_back(std::move(slot));
    return *this;
}

ScreenStage::Seed& ScreenStage::Seed::account(Json record)
{
    _json["account"] = std::move(record);
    return *this;
}

ScreenStage::Seed& ScreenStage::Seed::deviceStatus(Json record)
{
    _json["deviceStatus"] = std::move(record);
    return *this;
}

ScreenStage::Seed& ScreenStage::Seed::password(const std::optional<QString>& password)
{
    _json["password"] = password ? Json(password->toStdString()) : Json();
    return *this;
}

ScreenStage::Seed& ScreenStage::Seed::vpnStatus(const QString& word)
{
    _json["vpnStatus"] = word;
    return *this;
}

ScreenStage::Seed& ScreenStage::Seed::fileServer(const QString& field, Json value)
{
    _json["fileServer"][field.toStdString()] = std::move(value);
    return *this;
}

ScreenStage::Seed& ScreenStage::Seed::file(const QString& relativePath, const std::optional<QString>& text)
{
    _json["folder"][relativePath.toStdString()] = textOrNull(text);
    return *this;
}

ScreenStage::Seed& ScreenStage::Seed::runner(const QString& method, Json answer)
{
    _json["runner"][method.toStdString()] = std::move(answer);
    return *this;
}

ScreenStage::Seed& ScreenStage::Seed::serverMarks(Json marks)
{
    _json["serverMarks"] = std::move(marks);
    return *this;
}

// --- ScreenStage ------------------------------------------------------------

ScreenStage::ScreenStage()
    : _window(QStringLiteral("orbvane/window"), _app.messenger.platformEnd()), _runner(_app.messenger.platformEnd()),
      _fixtureRunner(_runner)
{
    // Every call on the window channel is answered with an empty value, so a caller awaiting the
    // reply can go on.
    _window.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return QVariant(); });
}

ScreenStage::~ScreenStage()
{
    // The view goes while the container it was built on is still alive, and work queued by its
    // teardown runs before the members are destroyed.
    _view.reset();
    test::settle();
}

void ScreenStage::seed(const Seed& seed)
{
    this->seed(seed.json());
}

void ScreenStage::seed(const Json& fixture)
{
    const ScreenFixture parsed(fixture);
    FixtureScope scope{_app.services(), &_app.container(), &_fixtureRunner, _scratch.path()};
    waitForTask(parsed.seedServices(scope));
    waitForTask(parsed.seedContainer(scope));
    settle();
}

RootView& ScreenStage::open(const QString& route, const Look& look)
{
    AppContainer& app = container();
    // These settings are stored before the view is built, so it is created with the theme and
    // language asked for.
    waitForTask(app.core().routing().setDataNoticeSeen());
    waitForTask(app.preferenceNotifiers().appThemeMode().set(look.dark ? ThemeMode::dark : ThemeMode::light));
    waitForTask(app.preferenceNotifiers().appLocale().set(look.language));
    // A refused route throws before the old view is touched, but the preferences above are already
    // changed.
    if (!app.shell().router().go(route))
        throw std::invalid_argument("no page for the route " + route.toStdString());
    // The old view is destroyed first, so this stage never has two root views over one container.
    _view.reset();
    _view = std::make_unique<RootView>(app);
    _view->resize(look.width, look.height);
    _view->show();
    settle();
    return *_view;
}

Screen* ScreenStage::screen() const
{
    return _view && _view->shell() ? qobject_cast<Screen*>(_view->shell()->page()) : nullptr;
}

QList<ScreenItem> ScreenStage::texts() const
{
    return _view ? ScreenReader::read(_view.get()) : QList<ScreenItem>();
}

bool ScreenStage::shows(const QString& text) const
{
    const auto items = texts();
    // Compares whole strings, so "Server" does not match an item reading "Servers".
    return std::any_of(items.begin(), items.end(),
                       [&](const ScreenItem& item) { return item.text == text || item.name == text; });
}

void ScreenStage::settle()
{
    // The qualified name reaches the free function; a bare settle() would call this method again
    // without end.
    test::settle();
}

QString ScreenStage::grab(const QString& name)
{
    const QString folder = QString::fromStdString(buildDir()) + QStringLiteral("/screenshots/screens");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!_view || !_view->grab().save(path, "PNG"))
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

} // namespace orbvane::test
