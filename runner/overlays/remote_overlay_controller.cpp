#include "runner/overlays/remote_overlay_controller.h"

#include "channel/method_channel.h"
#include "runner/app_window.h"
#include "runner/call_without_answer.h"
#include "runner/overlays/coloured_menu_action.h"
#include "runner/overlays/overlay_target_reader.h"
#include "runner/overlays/remote_overlay_button.h"

#include <QPointer>

namespace orbvane {

const QColor RemoteOverlayController::kRunning = QColor::fromRgbF(0.125F, 0.471F, 0.251F);
const QColor RemoteOverlayController::kStopped = QColor::fromRgbF(0.118F, 0.53F, 0.9F);
const QColor RemoteOverlayController::kMenuOn = QColor::fromRgbF(0.086F, 0.78F, 0.52F);
const QColor RemoteOverlayController::kMenuOff = QColor::fromRgbF(0.3F, 0.62F, 0.98F);

RemoteOverlayController::RemoteOverlayController(ChannelMessenger& messenger, const OverlayEnvironment& environment,
                                                 TrayController::RaiseWindow raiseWindow, QObject* parent)
    : OverlayTargetHost(environment, {.prefix = QStringLiteral("fs_"), .rightMargin = 24, .offset = 60}, parent),
      _channel(std::make_unique<MethodChannel>(QStringLiteral("orbvane/tray"), messenger)),
      _raiseWindow(raiseWindow ? std::move(raiseWindow) : TrayController::RaiseWindow(&AppWindow::sendForceRedraw))
{
}

RemoteOverlayController::~RemoteOverlayController() = default;

void RemoteOverlayController::refresh()
{
    QPointer<RemoteOverlayController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            for (const auto& slot : self->targets()) {
                if (slot->panel)
                    slot->panel->setDiscColour(slot->running ? kRunning : kStopped);
            }
        },
        Qt::QueuedConnection);
}

std::optional<OverlayTarget> RemoteOverlayController::readTarget(const QVariantMap& map) const
{
    auto target = OverlayTargetReader::slot(map);
    if (target) {
        target->running = OverlayTargetReader::flag(map, QStringLiteral("running"));
        target->remote = OverlayTargetReader::flag(map, QStringLiteral("remote"));
    }
    return target;
}

RoundOverlayButton* RemoteOverlayController::makeButton(const std::shared_ptr<OverlayTarget>& slot)
{
    auto* button = new RemoteOverlayButton(environment(), placement().prefix + slot->clientId);
    QPointer<RemoteOverlayController> self(this);
    button->actions().onTap = [self, slot] {
        if (self)
            callWithoutAnswer(*self->_channel, QStringLiteral("fsToggle"),
                              QVariantMap{{QStringLiteral("clientId"), slot->clientId}});
    };
    button->actions().onMenu = [self, slot] {
        if (!self)
            return;
        if (auto menu = self->buildMenu(slot))
            popUpMenu(*menu, *slot->panel);
    };
    button->setDiscColour(slot->running ? kRunning : kStopped);
    return button;
}

void RemoteOverlayController::raiseThenSend(const QString& method)
{
    _raiseWindow(*_channel);
    callWithoutAnswer(*_channel, method,
                      QVariantMap{{QStringLiteral("clientId"), _menuSlot ? _menuSlot->clientId : QString()}});
}

std::unique_ptr<QMenu> RemoteOverlayController::buildMenu(const std::shared_ptr<OverlayTarget>& slot)
{
    if (!slot || !slot->panel)
        return nullptr;
    _menuSlot = slot;
    auto menu = std::make_unique<QMenu>();
    menu->addAction(QStringLiteral("Открыть программу"), this, [this] { _raiseWindow(*_channel); });
    auto* local = new ColouredMenuAction(slot->running ? QStringLiteral("Отключить доступ по сети")
                                                       : QStringLiteral("Включить доступ по сети"),
                                         slot->running ? kMenuOn : kMenuOff, menu.get());
    connect(local, &QAction::triggered, this, [this] { raiseThenSend(QStringLiteral("fsToggle")); });
    menu->addAction(local);
    auto* world = new ColouredMenuAction(slot->remote ? QStringLiteral("Отключить доступ по миру")
                                                      : QStringLiteral("Доступ по миру"),
                                         slot->remote ? kMenuOn : kMenuOff, menu.get());
    world->setEnabled(slot->running);
    connect(world, &QAction::triggered, this, [this] { raiseThenSend(QStringLiteral("remoteToggle")); });
    menu->addAction(world);
    return menu;
}

} // namespace orbvane
