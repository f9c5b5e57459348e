/*
 * Starts the desktop process: reads the command line, hands its link to a copy that already runs,
 * or builds the window and its helpers and enters the event loop. A second start returns 0 before
 * any window exists. The objects are locals of main, destroyed in reverse order, so each may refer
 * to those declared above it.
 */
#include "channel/in_process_messenger.h"
#include "core/util/allocator_tuning.h"
#include "runner/app_delegate.h"
#include "runner/helper_layout.h"
#include "runner/link_opener.h"
#include "runner/login_item.h"
#include "runner/main_window.h"
#include "runner/quit_signals.h"
#include "runner/runner_defaults.h"
#include "runner/runner_log_category.h"
#include "runner/scheme_handler_entry.h"
#include "runner/single_instance.h"

#include <QApplication>
#include <QCommandLineParser>

using namespace orbvane;

int main(int argc, char** argv)
{
    keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    QCommandLineParser options;
    const QCommandLineOption supportDir(
        QStringLiteral("support-dir"),
        QStringLiteral("The helper daemon's support folder (its socket), as the daemon's own --support-dir."),
        QStringLiteral("DIR"));
    options.addOption(supportDir);
    options.addPositionalArgument(QStringLiteral("link"), QStringLiteral("An \"orbvane://\" link to open."),
                                  QStringLiteral("[link]"));
    options.addHelpOption();
    // Ends the process itself after --help or an unknown option, so nothing below runs in those
    // cases.
    options.process(app);
    // Without an argument value(0) gives an empty string and so an empty link, which the isEmpty()
    // test further down skips.
    const QUrl link(options.positionalArguments().value(0));

    SingleInstance instance(SingleInstance::defaultServerName());
    if (instance.claim(link) == SingleInstance::Claim::AlreadyRunning)
        return 0;
    const SchemeHandlerEntry schemeHandler(SchemeHandlerEntry::defaultEntryPath(),
                                           QCoreApplication::applicationFilePath());
    // A failed registration is only logged; the start goes on without it.
    if (const QString failure = schemeHandler.ensureRegistered(); !failure.isEmpty())
        qCInfo(lcRunner, "the orbvane:// links stay unregistered: %s", qPrintable(failure));

    // Declared before the window and the link opener, which both use it until they are destroyed.
    InProcessMessenger messenger;
    RunnerDefaults defaults(RunnerDefaults::defaultPath());
    const LoginItem loginItem(LoginItem::defaultEntryPath(), QCoreApplication::applicationFilePath());
    MainWindow window({messenger, defaults, loginItem, {}, HelperLayout::fromEnvironment(options.value(supportDir))});
    AppDelegate delegate(app, window.appWindow());
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::reopen);
    LinkOpener links(messenger.platformEnd());
    QObject::connect(&instance, &SingleInstance::linkReceived, &app, [&links](const QUrl& url) { links.open(url); });
    if (!link.isEmpty())
        links.open(link);
    window.show();
    QuitSignals quitSignals;
    qCInfo(lcRunner, "Halvora Connect started");
    return app.exec();
}
