/*
 * Keeps the last tunnel status and turns it into disc colours and menu titles for the slots. A new
 * status recolours the existing panels, and a button made later starts from the stored one, so
 * both take the same path through discColour. Taps and the first menu item send "toggle" for a
 * slot; the other items concern the whole app and carry no client id.
 */
#include "runner/overlays/overlay_controller.h"

#include "runner/overlays/coloured_menu_action.h"
#include "runner/overlays/overlay_target_reader.h"
#include "runner/overlays/vpn_overlay_button.h"

#include <QPointer>

namespace orbvane {

OverlayController::OverlayController(ChannelMessenger& messenger, const OverlayEnvironment& environment,
                                     TrayController::RaiseWindow raiseWindow, QObject* parent)
    : MenuOverlayController(messenger, environment, {.prefix = QStringLiteral("vpn_"), .rightMargin = 24, .offset = 0},
                            std::move(raiseWindow), parent)
{
}

OverlayController::~OverlayController() = default;

// A slot that isn't the owner is blue whatever the status, and so is an owner with an unknown
// status.
QColor OverlayController::discColour(const QString& status, bool owner)
{
    if (owner && status == QLatin1String("connected"))
        return kGreen;
    if (owner && status == QLatin1String("connecting"))
        return TrayController::kOrange;
    return kBlue;
}

void OverlayController::setStatus(const QString& status)
{
    QPointer<OverlayController> self(this);
    // Queued even when called on this object's own thread, so lastStatus() still returns the old
    // value right after the call.
    QMetaObject::invokeMethod(
        this,
        [self, status] {
            if (!self)
                return;
            self->_lastStatus = status;
            for (const auto& slot : self->targets()) {
                // A slot without a panel is skipped; makeButton colours its button from
                // _lastStatus when it is created.
                if (slot->panel)
                    slot->panel->setDiscColour(discColour(status, slot->owner));
            }
        },
        Qt::QueuedConnection);
}

// The owner flag is read on top of the common slot fields; a map that gives no slot stays empty.
std::optional<OverlayTarget> OverlayController::readTarget(const QVariantMap& map) const
{
    auto target = OverlayTargetReader::slot(map);
    if (target)
        target->owner = OverlayTargetReader::flag(map, QStringLiteral("owner"));
    return target;
}

RoundOverlayButton* OverlayController::makeButton(const std::shared_ptr<OverlayTarget>& slot)
{
    auto* button = new VpnOverlayButton(environment(), placement().prefix + slot->clientId);
    button->setBadge(badgeFor(*slot));
    bindButton(*button, slot, QStringLiteral("toggle"));
    // A non-owner is given "disconnected", so the tunnel's status never reaches its disc.
    button->setDiscColour(discColour(slot->owner ? _lastStatus : QStringLiteral("disconnected"), slot->owner));
    return button;
}

void OverlayController::fillMenu(QMenu& menu, const OverlayTarget& slot)
{
    // Decided once while the menu is built; a status that arrives while it is open doesn't change
    // the title.
    const bool on = _lastStatus == QLatin1String("connected") && slot.owner;
    auto* toggle = new ColouredMenuAction(on ? QStringLiteral("Выключить VPN") : QStringLiteral("Включить VPN"),
                                          on ? kMenuOn : kMenuOff, &menu);
    // Both titles send the same "toggle", for the slot that buildMenu remembered.
    connect(toggle, &QAction::triggered, this, [this] { sendForMenuSlot(QStringLiteral("toggle")); });
    menu.addAction(toggle);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Открыть Halvora Connect"), this, [this] { raiseWindow(); });
    menu.addAction(QStringLiteral("Сменить сервер"), this, [this] { send(QStringLiteral("changeServer")); });
    menu.addAction(QStringLiteral("Починить интернет"), this, [this] { send(QStringLiteral("repair")); });
}

} // namespace orbvane
