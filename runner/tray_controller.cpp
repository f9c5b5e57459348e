/*
 * Shows the connection state as a coloured shield in the status area and turns clicks on it into a
 * menu or a raised window. The setters store their value and repaint through updateIcon, which
 * does nothing while there is no item, so a status that arrives early appears once setVisible
 * makes the item. Clicks go through onActivated, which acts at once or arms a single-shot timer
 * that ends in showMenu.
 */
#include "runner/tray_controller.h"

#include "channel/method_channel.h"
#include "runner/app_window.h"
#include "runner/call_without_answer.h"
#include "runner/runner_log_category.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>

namespace orbvane {
namespace {

// Compared letter for letter: "Connected" with a capital would match none of these and count as
// disconnected.
const QString kConnected = QStringLiteral("connected");
const QString kConnecting = QStringLiteral("connecting");
const QString kErrorState = QStringLiteral("error");

// The outline in its 24 × 24 design grid, y growing upwards.
QPainterPath shieldOutline()
{
    QPainterPath path;
    path.moveTo(12, 23);
    path.lineTo(3, 19);
    path.lineTo(3, 13);
    path.cubicTo(3, 7.45, 6.84, 2.26, 12, 1);
    path.cubicTo(17.16, 2.26, 21, 7.45, 21, 13);
    path.lineTo(21, 19);
    path.lineTo(12, 23);
    path.closeSubpath();
    return path;
}

} // namespace

// The desktop's usual system colours, fixed so the shield reads the same
// on light and dark panels.
const QColor TrayController::kGreen(0x34, 0xc7, 0x59);
const QColor TrayController::kOrange(0xff, 0x95, 0x00);
const QColor TrayController::kRed(0xff, 0x3b, 0x30);
const QColor TrayController::kGrey(0x8e, 0x8e, 0x93);

TrayController::TrayController(ChannelMessenger& messenger, Options options, QObject* parent)
    : QObject(parent), _trayChannel(std::make_unique<MethodChannel>(QStringLiteral("orbvane/tray"), messenger)),
      _options(std::move(options))
{
    // An empty std::function throws when called, so the default is filled in once and the click
    // and menu handlers can call it unchecked.
    if (!_options.raiseWindow)
        _options.raiseWindow = &AppWindow::sendForceRedraw;
    _pendingMenu.setSingleShot(true);
    connect(&_pendingMenu, &QTimer::timeout, this, &TrayController::showMenu);
}

TrayController::~TrayController()
{
    // The menu has no parent, so nothing else frees one that is still open. After a close the
    // QPointer is null and the delete does nothing.
    delete _menu;
}

void TrayController::setVisible(bool visible)
{
    // Queued calls keep their order, and each looks at _item when it runs, so showing twice makes
    // one item. With this as context, a change still waiting when the controller dies is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, visible] {
            if (visible && !_item) {
                _item = std::make_unique<QSystemTrayIcon>();
                connect(_item.get(), &QSystemTrayIcon::activated, this, &TrayController::onActivated);
                updateIcon();
                _item->show();
                if (!QSystemTrayIcon::isSystemTrayAvailable() && !_noHostLogged) {
                    _noHostLogged = true;
                    qCInfo(lcRunner, "[tray] no status area on this desktop: the item is kept but not shown");
                }
            } else if (!visible && _item) {
                // A click that is still waiting for its second one must not open a menu for an
                // item that is gone.
                _pendingMenu.stop();
                _item.reset();
            }
        },
        Qt::QueuedConnection);
}

void TrayController::setStatus(const QString& status)
{
    _lastStatus = status;
    updateIcon();
}

void TrayController::setOwnedByOther(bool value)
{
    if (value == _ownedByOther)
        return;
    _ownedByOther = value;
    updateIcon();
}

QColor TrayController::colour() const
{
    // Ownership outranks the status word: "connected" under another account is grey, not green.
    // toolTip() tests in the same order, so keep the two in step.
    if (_ownedByOther)
        return kGrey;
    if (_lastStatus == kConnected)
        return kGreen;
    if (_lastStatus == kConnecting)
        return kOrange;
    if (_lastStatus == kErrorState)
        return kRed;
    return kGrey;
}

QString TrayController::toolTip() const
{
    if (_ownedByOther)
        return QStringLiteral("Halvora Connect — VPN подключён под другим аккаунтом");
    if (_lastStatus == kConnected)
        return QStringLiteral("Halvora Connect — подключено");
    if (_lastStatus == kConnecting)
        return QStringLiteral("Halvora Connect — подключение…");
    if (_lastStatus == kErrorState)
        return QStringLiteral("Halvora Connect — ошибка");
    return QStringLiteral("Halvora Connect — отключено");
}

QPixmap TrayController::shield(const QColor& colour, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The grid's 24 units become 16 points with a 1-point margin, and its
    // y axis points up.
    const qreal unit = size / 18.0;
    // QTransform applies the last call first: scale and flip, then shift, then scale to pixels. At
    // size 36 the point (12, 23) becomes (8, -15.33), then (9, 1.67), then (18, 3.33).
    QTransform toPixels;
    toPixels.scale(unit, unit);
    toPixels.translate(1, 17);
    toPixels.scale(2.0 / 3.0, -2.0 / 3.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(toPixels.map(shieldOutline()));
    return pixmap;
}

void TrayController::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        _pendingMenu.stop();
        showMenu();
        break;
    case QSystemTrayIcon::DoubleClick:
        _pendingMenu.stop();
        _options.raiseWindow(*_trayChannel);
        break;
    // Middle clicks and unknown reasons land here too. Starting a running timer restarts it, so
    // repeated clicks still open one menu.
    default:
        // A double click reports its first click too: the menu waits for
        // the second before it opens.
        _pendingMenu.start(doubleClickInterval());
        break;
    }
}

void TrayController::updateIcon()
{
    if (!_item)
        return;
    QIcon icon;
    icon.addPixmap(shield(colour(), 18));
    icon.addPixmap(shield(colour(), 36));
    _item->setIcon(icon);
    _item->setToolTip(toolTip());
}

void TrayController::showMenu()
{
    if (!_item)
        return;
    delete _menu;
    _menu = new QMenu;
    // Closing deletes the menu, which clears the QPointer and makes openMenu() return null.
    _menu->setAttribute(Qt::WA_DeleteOnClose);
    // The label is fixed when the menu is built and does not follow later status changes.
    // "connecting" also offers to connect, and both labels send the same "toggle".
    _menu->addAction(_lastStatus == kConnected ? QStringLiteral("Отключить") : QStringLiteral("Подключить"), this,
                     [this] { callWithoutAnswer(*_trayChannel, QStringLiteral("toggle")); });
    _menu->addAction(QStringLiteral("Открыть Halvora Connect"), this, [this] { _options.raiseWindow(*_trayChannel); });
    _menu->addSeparator();
    QAction* quit = _menu->addAction(QStringLiteral("Выход"), this, [] { QCoreApplication::quit(); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    _menu->popup(QCursor::pos());
}

int TrayController::doubleClickInterval() const
{
    // Asked again for each click, so a changed desktop setting counts from the next one.
    return _options.doubleClickInterval ? _options.doubleClickInterval()
                                        : QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

} // namespace orbvane
