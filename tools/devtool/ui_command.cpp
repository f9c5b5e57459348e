// ui screenshot --route PATH --width W --height H [--dark] [--lang CODE] --out FILE.png:
//   renders the app's frame offscreen on the page of PATH and writes a PNG.
//   It runs over a preference file of its own (the notice acknowledged, the
//   theme and language as asked) and reaches no server, so the user's
//   files stay untouched.
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/storage/memory_keychain.h"
#include "core/storage/routing_repository.h"
#include "core/util/qt_timer_source.h"
#include "features/providers/app_container.h"
#include "features/router/app_router.h"
#include "features/shell/root_view.h"
#include "theme/motion.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/kit_screenshot.h"

#include <QApplication>
#include <QTemporaryDir>

namespace orbvane::devtool {
namespace {

const char* const kUsage =
    "usage: ui screenshot --route PATH --width W --height H [--dark] [--lang CODE] --out FILE.png";

struct ScreenshotOptions {
    QString route;
    int width = 0;
    int height = 0;
    bool dark = false;
    std::optional<QString> language;
    QString out;
};

int positiveNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0 || value > 10000)
        throw UsageError(QStringLiteral("not a size in pixels: %1").arg(text).toStdString());
    return value;
}

ScreenshotOptions screenshotOptions(QStringList args)
{
    ScreenshotOptions options;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--dark")) {
            options.dark = true;
            continue;
        }
        if (args.isEmpty())
            throw UsageError(kUsage);
        const QString value = args.takeFirst();
        if (option == QLatin1String("--route"))
            options.route = value;
        else if (option == QLatin1String("--width"))
            options.width = positiveNumber(value);
        else if (option == QLatin1String("--height"))
            options.height = positiveNumber(value);
        else if (option == QLatin1String("--lang"))
            options.language = value;
        else if (option == QLatin1String("--out"))
            options.out = value;
        else
            throw UsageError(kUsage);
    }
    if (options.route.isEmpty() || options.width == 0 || options.height == 0 || options.out.isEmpty())
        throw UsageError(kUsage);
    return options;
}

int screenshot(DevtoolContext& ctx, const QStringList& args)
{
    // --kit: the widget kit's gallery in place of a route (kit_screenshot.h).
    if (args.contains(QLatin1String("--kit")))
        return kitScreenshot(args);
    const ScreenshotOptions options = screenshotOptions(args);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw AppError("ui screenshot needs the widgets application");
    QTemporaryDir home;
    if (!home.isValid())
        throw AppError("cannot make a temporary folder");
    CoreServices::Options servicesOptions;
    servicesOptions.paths = AppPaths::under(home.path());
    servicesOptions.keychain = std::make_unique<MemoryKeychain>();
    // A closed port: the account record is not fetched from anywhere.
    servicesOptions.billing =
        BillingApiOptions{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1")};
    CoreServices services(std::move(servicesOptions));
    auto& routing = services.routing();
    ctx.wait(routing.setDataNoticeSeen());
    ctx.wait(routing.setThemeMode(options.dark ? QStringLiteral("dark") : QStringLiteral("light")));
    ctx.wait(routing.setAppLocale(options.language));

    InProcessMessenger messenger;
    // Takes the theme's brightness as the runner's window would.
    MethodChannel window(QStringLiteral("orbvane/window"), messenger.platformEnd());
    window.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return QVariant(); });
    QtTimerSource timers;
    ErrorReporter reporter(services.clock(), timers);
    AppContainer container(services, messenger.appEnd(), reporter, timers);
    if (!container.router().go(options.route))
        throw UsageError(QStringLiteral("no page for the route %1").arg(options.route).toStdString());
    Motion::setAnimationsEnabled(false);
    RootView view(container);
    view.resize(options.width, options.height);
    view.show();
    QCoreApplication::processEvents();
    if (!view.grab().save(options.out, "PNG"))
        throw AppError(QStringLiteral("cannot write %1").arg(options.out));
    ctx.wait(services.flush());
    return 0;
}

int uiCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (args.value(0) != QLatin1String("screenshot"))
        throw UsageError(kUsage);
    return screenshot(ctx, args.mid(1));
}

} // namespace

ORBVANE_DEVTOOL_COMMAND("ui", "ui screenshot --route PATH --width W --height H [--dark] [--lang CODE] --out FILE.png",
                        uiCommand);

} // namespace orbvane::devtool
