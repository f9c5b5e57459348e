#include "runner/main_window.h"

#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "runner/app_biometrics.h"
#include "runner/app_window.h"
#include "runner/fd_limit.h"
#include "runner/runner_default_keys.h"
#include "runner/runner_defaults.h"
#include "runner/unavailable_authenticator.h"
#include "runner/vpn_channel.h"
#include "runner/window_channel.h"
#include "runner/window_placement.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QTimer>

namespace orbvane {
namespace {

constexpr QSize kInitialSize(900, 640);
constexpr QSize kMinimumSize(360, 480);

} // namespace

MainWindow::MainWindow(MainWindowDependencies deps, QWidget* parent) : QMainWindow(parent), _defaults(deps.defaults)
{
    raiseFileDescriptorLimit();
    // A closed window is only hidden, never deleted: the app library and
    // every channel live as long as the process.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(kMinimumSize);
    resize(kInitialSize);

    _appLibrary = std::make_unique<AppLibrary>(deps.messenger.appEnd(), deps.library);
    // Attaching the root view must not change the window's size.
    const QSize size = this->size();
    setCentralWidget(_appLibrary->createRootView(this));
    resize(size);

    // The window is raised through _appWindow, made right after the channel
    // it sends "forceRedraw" on.
    VpnChannelDependencies vpn{deps.defaults, deps.loginItem, deps.helper};
    vpn.raiseWindow = [this](MethodChannel& via) { _appWindow->raise(via); };
    _vpnChannel = std::make_unique<VpnChannel>(deps.messenger.platformEnd(), std::move(vpn));
    _windowChannel = std::make_unique<WindowChannel>(deps.messenger.platformEnd(), this);
    _appWindow = std::make_unique<AppWindow>(*this, _vpnChannel->channel());
    _authenticator = std::make_unique<UnavailableAuthenticator>();
    _biometrics = std::make_unique<AppBiometrics>(*_authenticator);
    _biometrics->registerWith(deps.messenger.platformEnd());

    setWindowTitle(QStringLiteral("Halvora Connect"));
    restorePlacement();

    _quitAction = new QAction(this);
    _quitAction->setObjectName(QStringLiteral("quitAction"));
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    const QKeySequence controlQ(Qt::CTRL | Qt::Key_Q);
    if (!quitKeys.contains(controlQ)) {
        quitKeys.append(controlQ);
    }
    _quitAction->setShortcuts(quitKeys);
    _quitAction->setShortcutContext(Qt::WindowShortcut);
    addAction(_quitAction);
    std::function<void()> quit = deps.quit ? std::move(deps.quit) : [] { QCoreApplication::quit(); };
    connect(_quitAction, &QAction::triggered, this, [this, quit = std::move(quit)] {
        savePlacement();
        quit();
    });

    if (deps.defaults.value(runnerkeys::kLaunchMinimized)) {
        // After the current pass of the loop, so the window has been shown
        // once and the app library runs; it then stays hidden until raised.
        QTimer::singleShot(0, this, &QWidget::hide);
    }
}

MainWindow::~MainWindow()
{
    if (isVisible()) {
        savePlacement();
    }
    // The root view uses the app library's services: it goes first.
    delete takeCentralWidget();
}

void MainWindow::hideEvent(QHideEvent* event)
{
    // Spontaneous hides (minimising) keep the last place.
    if (!event->spontaneous()) {
        savePlacement();
    }
    QMainWindow::hideEvent(event);
}

void MainWindow::restorePlacement()
{
    const std::optional<QString> text = _defaults.value(runnerkeys::kWindowGeometry);
    const std::optional<QRect> saved = text ? WindowPlacement::fromText(*text) : std::nullopt;
    if (!saved) {
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(saved->center());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect placed = WindowPlacement::clampedTo(*saved, screen->availableGeometry(), minimumSize());
    move(placed.topLeft());
    resize(placed.size());
}

void MainWindow::savePlacement()
{
    const QString text = WindowPlacement::toText(QRect(pos(), size()));
    if (_defaults.value(runnerkeys::kWindowGeometry) != text) {
        _defaults.setValue(runnerkeys::kWindowGeometry, text);
    }
}

} // namespace orbvane
