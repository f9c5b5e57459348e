/*
 * Supplies the remote-access parts of the shared menu overlay: how a target map is read, how its
 * button looks and what its menu offers. The running and remote flags are stored in the target
 * when a list is applied; the disc colour and the menu texts are derived from them. The clicks
 * only send requests to the app and leave the flags alone, so the display changes once a new list
 * brings new values.
 */
#include "runner/overlays/remote_overlay_controller.h"

#include "runner/overlays/coloured_menu_action.h"
#include "runner/overlays/overlay_target_reader.h"
#include "runner/overlays/remote_overlay_button.h"

#include <QPointer>

namespace orbvane {

RemoteOverlayController::RemoteOverlayController(ChannelMessenger& messenger, const OverlayEnvironment& environment,
                                                 TrayController::RaiseWindow raiseWindow, QObject* parent)
    : MenuOverlayController(messenger, environment, {.prefix = QStringLiteral("fs_"), .rightMargin = 24, .offset = 60},
                            std::move(raiseWindow), parent)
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
            // Slots without a panel are skipped; makeButton() picks the colour from the same flag
            // when their panel is created.
            for (const auto& slot : self->targets()) {
                if (slot->panel)
                    slot->panel->setDiscColour(slot->running ? kGreen : kBlue);
            }
        },
        Qt::QueuedConnection);
}

std::optional<OverlayTarget> RemoteOverlayController::readTarget(const QVariantMap& map) const
{
    auto target = OverlayTargetReader::slot(map);
    // A flag that is missing reads as false. A map without a valid slot stays empty, and apply()
    // skips it.
    if (target) {
        target->running = OverlayTargetReader::flag(map, QStringLiteral("running"));
        target->remote = OverlayTargetReader::flag(map, QStringLiteral("remote"));
    }
    return target;
}

RoundOverlayButton* RemoteOverlayController::makeButton(const std::shared_ptr<OverlayTarget>& slot)
{
    auto* button = new RemoteOverlayButton(environment(), placement().prefix + slot->clientId);
    bindButton(*button, slot, QStringLiteral("fsToggle"));
    button->setDiscColour(slot->running ? kGreen : kBlue);
    return button;
}

void RemoteOverlayController::fillMenu(QMenu& menu, const OverlayTarget& slot)
{
    menu.addAction(QStringLiteral("Открыть программу"), this, [this] { raiseWindow(); });
    // The texts name what a click will do, so a running server offers to switch off. They are
    // fixed when the menu is filled; a later list does not alter an open menu.
    auto* local = new ColouredMenuAction(slot.running ? QStringLiteral("Отключить доступ по сети")
                                                      : QStringLiteral("Включить доступ по сети"),
                                         slot.running ? kMenuOn : kMenuOff, &menu);
    connect(local, &QAction::triggered, this, [this] {
        raiseWindow();
        sendForMenuSlot(QStringLiteral("fsToggle"));
    });
    menu.addAction(local);
    auto* world = new ColouredMenuAction(slot.remote ? QStringLiteral("Отключить доступ по миру")
                                                     : QStringLiteral("Доступ по миру"),
                                         slot.remote ? kMenuOn : kMenuOff, &menu);
    // Internet access can be switched only while the slot's file server runs; otherwise the entry
    // is shown but disabled.
    world->setEnabled(slot.running);
    connect(world, &QAction::triggered, this, [this] {
        raiseWindow();
        sendForMenuSlot(QStringLiteral("remoteToggle"));
    });
    menu.addAction(world);
}

} // namespace orbvane
