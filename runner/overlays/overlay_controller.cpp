#include "runner/overlays/overlay_controller.h"

#include "channel/method_channel.h"
#include "runner/app_window.h"
#include "runner/call_without_answer.h"
#include "runner/overlays/coloured_menu_action.h"
#include "runner/overlays/overlay_target_reader.h"
#include "runner/overlays/vpn_overlay_button.h"

#include <QPointer>

namespace orbvane {

const QColor OverlayController::kConnected = QColor::fromRgbF(0.125F, 0.471F, 0.251F);
const QColor OverlayController::kIdle = QColor::fromRgbF(0.118F, 0.53F, 0.9F);
const QColor OverlayController::kMenuOn = QColor::fromRgbF(0.086F, 0.78F, 0.52F);
const QColor OverlayController::kMenuOff = QColor::fromRgbF(0.3F, 0.62F, 0.98F);

OverlayController::OverlayController(ChannelMessenger& messenger, const OverlayEnvironment& environment,
                                     TrayController::RaiseWindow raiseWindow, QObject* parent)
    : OverlayTargetHost(environment, {.prefix = QStringLiteral("vpn_"), .rightMargin = 24, .offset = 0}, parent),
      _channel(std::make_unique<MethodChannel>(QStringLiteral("orbvane/tray"), messenger)),
      _raiseWindow(raiseWindow ? std::move(raiseWindow) : TrayController::RaiseWindow(&AppWindow::sendForceRedraw))
{
}

OverlayController::~OverlayController() = default;

QColor OverlayController::discColour(const QString& status, bool owner)
{
    if (owner && status == QLatin1String("connected"))
        return kConnected;
    if (owner && status == QLatin1String("connecting"))
        return TrayController::kOrange;
    return kIdle;
}

void OverlayController::setStatus(const QString& status)
{
    QPointer<OverlayController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, status] {
            if (!self)
                return;
            self->_lastStatus = status;
            for (const auto& slot : self->targets()) {
                if (slot->panel)
                    slot->panel->setDiscColour(discColour(status, slot->owner));
            }
        },
        Qt::QueuedConnection);
}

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
    QPointer<OverlayController> self(this);
    button->actions().onTap = [self, slot] {
        if (self)
            callWithoutAnswer(*self->_channel, QStringLiteral("toggle"),
                              QVariantMap{{QStringLiteral("clientId"), slot->clientId}});
    };
    button->actions().onMenu = [self, slot] {
        if (self)
            self->showMenu(slot);
    };
    button->setDiscColour(discColour(slot->owner ? _lastStatus : QStringLiteral("disconnected"), slot->owner));
    return button;
}

std::unique_ptr<QMenu> OverlayController::buildMenu(const std::shared_ptr<OverlayTarget>& slot)
{
    if (!slot || !slot->panel)
        return nullptr;
    _menuSlot = slot;
    auto menu = std::make_unique<QMenu>();
    const bool on = _lastStatus == QLatin1String("connected") && slot->owner;
    auto* toggle = new ColouredMenuAction(on ? QStringLiteral("Выключить VPN") : QStringLiteral("Включить VPN"),
                                          on ? kMenuOn : kMenuOff, menu.get());
    QObject::connect(toggle, &QAction::triggered, this, [this] {
        callWithoutAnswer(*_channel, QStringLiteral("toggle"),
                          QVariantMap{{QStringLiteral("clientId"), _menuSlot ? _menuSlot->clientId : QString()}});
    });
    menu->addAction(toggle);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Открыть Halvora Connect"), this, [this] { _raiseWindow(*_channel); });
    menu->addAction(QStringLiteral("Сменить сервер"), this,
                    [this] { callWithoutAnswer(*_channel, QStringLiteral("changeServer")); });
    menu->addAction(QStringLiteral("Починить интернет"), this,
                    [this] { callWithoutAnswer(*_channel, QStringLiteral("repair")); });
    return menu;
}

void OverlayController::showMenu(const std::shared_ptr<OverlayTarget>& slot)
{
    if (auto menu = buildMenu(slot))
        popUpMenu(*menu, *slot->panel);
}

} // namespace orbvane
