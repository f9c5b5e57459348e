/*
 * Builds a notifier for each quick-button kind, one for the folder launcher and one for the
 * buttons' place. The button and launcher notifiers reload whenever the active slot's notifier
 * signals a change. The place notifier comes last because it takes references to the floating
 * button's notifier and to the launcher's.
 */
#include "features/tray/quick_button_notifiers.h"

#include "core/app/active_slot_id_notifier.h"
#include "core/i18n/app_locales.h"
#include "features/tray/buttons_place_notifier.h"
#include "features/tray/folder_launcher_button_notifier.h"

namespace orbvane {

namespace {

// In the order of QuickButtonNotifier::Kind.
constexpr QuickButtonNotifier::Kind kQuickButtonKinds[] = {
    QuickButtonNotifier::Kind::textNote,       QuickButtonNotifier::Kind::voice,
    QuickButtonNotifier::Kind::notes,          QuickButtonNotifier::Kind::photo,
    QuickButtonNotifier::Kind::screenshot,     QuickButtonNotifier::Kind::floating,
    QuickButtonNotifier::Kind::remoteFloating,
};

} // namespace

QuickButtonNotifiers::QuickButtonNotifiers(RoutingRepository& routing, VpnPlatformChannel& channel,
                                           ActiveSlotIdNotifier& activeSlotId)
{
    for (const auto kind : kQuickButtonKinds) {
        // The kind's enum value is the index, as in quickButton(); at() throws for a value past
        // the seven places.
        auto& notifier = _quickButtons.at(static_cast<std::size_t>(kind));
        notifier = std::make_unique<QuickButtonNotifier>(kind, routing, channel, AppLocales::system());
        // The notifier is also the connection's context object, so its destruction ends the
        // connection before the raw pointer could dangle.
        QObject::connect(&activeSlotId, &NotifierBase::changed, notifier.get(),
                         [button = notifier.get()] { button->reload(); });
    }
    _folderLauncherButton = std::make_unique<FolderLauncherButtonNotifier>(routing, channel);
    QObject::connect(&activeSlotId, &NotifierBase::changed, _folderLauncherButton.get(),
                     [button = _folderLauncherButton.get()] { button->reload(); });
    _buttonsPlace = std::make_unique<ButtonsPlaceNotifier>(
        routing, channel, quickButton(QuickButtonNotifier::Kind::floating), *_folderLauncherButton);
}

QuickButtonNotifiers::~QuickButtonNotifiers() = default;

} // namespace orbvane
