/*
 * Connects the buttons of the slots to the app over one method channel. A tap sends the button's
 * own method with its slot's client id, while a menu request builds a fresh menu, which the
 * subclass fills through fillMenu. The slot of the latest menu is kept, and the menu's items send
 * their calls for it.
 */
#include "runner/overlays/menu_overlay_controller.h"

#include "channel/method_channel.h"
#include "runner/app_window.h"
#include "runner/call_without_answer.h"

#include <QPointer>

namespace orbvane {

const QColor MenuOverlayController::kGreen = QColor::fromRgbF(0.125F, 0.471F, 0.251F);
const QColor MenuOverlayController::kBlue = QColor::fromRgbF(0.118F, 0.53F, 0.9F);
const QColor MenuOverlayController::kMenuOn = QColor::fromRgbF(0.086F, 0.78F, 0.52F);
const QColor MenuOverlayController::kMenuOff = QColor::fromRgbF(0.3F, 0.62F, 0.98F);

// An empty raiseWindow is replaced by AppWindow::sendForceRedraw, so raiseWindow() has a function
// to call.
MenuOverlayController::MenuOverlayController(ChannelMessenger& messenger, const OverlayEnvironment& environment,
                                             Placement placement, TrayController::RaiseWindow raiseWindow,
                                             QObject* parent)
    : OverlayTargetHost(environment, std::move(placement), parent),
      _channel(std::make_unique<MethodChannel>(QStringLiteral("orbvane/tray"), messenger)),
      _raiseWindow(raiseWindow ? std::move(raiseWindow) : TrayController::RaiseWindow(&AppWindow::sendForceRedraw))
{
}

MenuOverlayController::~MenuOverlayController() = default;

std::unique_ptr<QMenu> MenuOverlayController::buildMenu(const std::shared_ptr<OverlayTarget>& slot)
{
    if (!slot || !slot->panel)
        return nullptr;
    // Set before fillMenu and kept after the menu is gone, as sendForMenuSlot reads it when an
    // item is triggered.
    _menuSlot = slot;
    auto menu = std::make_unique<QMenu>();
    fillMenu(*menu, *slot);
    return menu;
}

void MenuOverlayController::bindButton(RoundOverlayButton& button, const std::shared_ptr<OverlayTarget>& slot,
                                       const QString& tapMethod)
{
    // The handlers live in the button, so they check that the controller still exists before using
    // it.
    QPointer<MenuOverlayController> self(this);
    button.actions().onTap = [self, slot, tapMethod] {
        if (self)
            callWithoutAnswer(*self->_channel, tapMethod, QVariantMap{{QStringLiteral("clientId"), slot->clientId}});
    };
    button.actions().onMenu = [self, slot] {
        if (!self)
            return;
        // A menu comes back only when the slot has a panel, which makes the dereference below
        // valid.
        if (auto menu = self->buildMenu(slot))
            self->popUpMenu(std::move(menu), *slot->panel);
    };
}

void MenuOverlayController::sendForMenuSlot(const QString& method)
{
    callWithoutAnswer(*_channel, method,
                      QVariantMap{{QStringLiteral("clientId"), _menuSlot ? _menuSlot->clientId : QString()}});
}

void MenuOverlayController::send(const QString& method)
{
    callWithoutAnswer(*_channel, method);
}

void MenuOverlayController::raiseWindow()
{
    _raiseWindow(*_channel);
}

} // namespace orbvane
