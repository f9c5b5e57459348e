/*
 * Drives every kind of floating button with one class and a table. The row picked at construction
 * supplies the repository switch to read and store, the runner method, the function listing the
 * targets and the optional hint. State flows from the repository into the notifier, while what the
 * runner gets is built afresh from the repository by payload() on each send. A switch must
 * therefore be stored before its payload is built.
 */
#include "features/tray/quick_button_notifier.h"

#include "core/storage/routing_repository.h"
#include "core/util/json_variant.h"
#include "core/vpn/vpn_platform_channel.h"
#include "l10n/app_localizations_lookup.h"

#include <QVariant>

#include <algorithm>

namespace orbvane {

// One quick button: its kind, its name for tools, the runner method that
// shows it, the slot switch it stores (a button of QuickButtons), the list
// of targets it shows and, for the capture kinds alone, its hint.
struct QuickButtonNotifier::Button {
    Kind kind;
    const char* name;
    const char* method;
    QuickButtons::QuickButton key;
    // Called on the RoutingRepository, which has QuickButtons as a base.
    QVariantList (QuickButtons::*targets)();
    // Null is also what marks a kind as not a capture kind in payload().
    QString (AppLocalizations::*hint)() const = nullptr;
};

namespace {

using Kind = QuickButtonNotifier::Kind;
using Key = QuickButtons::QuickButton;

} // namespace

std::span<const QuickButtonNotifier::Button> QuickButtonNotifier::buttons()
{
    // Static, because each notifier keeps a reference to its row for its whole life. A new Kind
    // needs a row here first, as buttonOf() dereferences its search result unchecked.
    static const Button table[] = {
        {Kind::textNote, "text-note", "setTextNoteOverlay", Key::TextNote, &QuickButtons::textNoteTargetsByAccount,
         &AppLocalizations::textNoteButtonHint},
        {Kind::voice, "voice", "setVoiceOverlay", Key::Voice, &QuickButtons::voiceTargetsByAccount,
         &AppLocalizations::voiceButtonHint},
        {Kind::notes, "notes", "setNotesOverlay", Key::Notes, &QuickButtons::notesTargetsByAccount,
         &AppLocalizations::notesButtonHint},
        {Kind::photo, "photo", "setPhotoOverlay", Key::Photo, &QuickButtons::photoTargetsByAccount,
         &AppLocalizations::photoButtonHint},
        {Kind::screenshot, "screenshot", "setScreenshotOverlay", Key::Screenshot,
         &QuickButtons::screenshotTargetsByAccount, &AppLocalizations::screenshotButtonHint},
        {Kind::floating, "floating", "setFloatingOverlay", Key::Vpn, &QuickButtons::vpnFloatingSlots},
        {Kind::remoteFloating, "remote-floating", "setFolderLauncherOverlay", Key::RemoteAccess,
         &QuickButtons::remoteFloatingSlots},
    };
    return table;
}

const QuickButtonNotifier::Button& QuickButtonNotifier::buttonOf(Kind kind)
{
    // Every kind has its row.
    return *std::find_if(buttons().begin(), buttons().end(), [kind](const Button& b) { return b.kind == kind; });
}

nlohmann::ordered_json QuickButtonNotifier::Payload::toJson() const
{
    nlohmann::ordered_json json{
        {"method", method.toStdString()},
        {"enabled", enabled},
        {"targets", variantToJson(targets)},
        {"accounts", accounts},
    };
    // An empty hint is still written; only an absent one leaves the key out.
    if (hint)
        json["hint"] = hint->toStdString();
    return json;
}

QuickButtonNotifier::QuickButtonNotifier(Kind kind, RoutingRepository& routing, VpnPlatformChannel& channel,
                                         std::optional<LocaleTag> systemLocale, QObject* parent)
    : ValueNotifier<bool>(false, parent), _kind(kind), _button(buttonOf(kind)), _routing(routing), _channel(channel),
      _systemLocale(std::move(systemLocale))
{
    // The base starts at false, so the stored switch is read before the notifier is first used.
    reload();
}

std::optional<QuickButtonNotifier::Kind> QuickButtonNotifier::kindNamed(const QString& name)
{
    for (const Button& button : buttons()) {
        if (name == QLatin1String(button.name))
            return button.kind;
    }
    return std::nullopt;
}

QString QuickButtonNotifier::nameOf(Kind kind)
{
    return QString::fromLatin1(buttonOf(kind).name);
}

QString QuickButtonNotifier::methodOf(Kind kind)
{
    return QString::fromLatin1(buttonOf(kind).method);
}

void QuickButtonNotifier::reload()
{
    publish(_routing.getButtonForSlot(_button.key, _routing.getOrCreateClientId()));
}

QCoro::Task<void> QuickButtonNotifier::set(bool value)
{
    auto storing = _routing.setButtonForSlot(_button.key, _routing.getOrCreateClientId(), value);
    co_await storing;
    publish(value);
    // Built after the store has finished, so the targets already reflect the new switch.
    auto sending = send(payload());
    co_await sending;
}

QCoro::Task<void> QuickButtonNotifier::toggle()
{
    // Flips the held state, not the stored switch, so after a slot switch reload() has to run
    // first.
    auto setting = set(!state());
    co_await setting;
}

QCoro::Task<void> QuickButtonNotifier::syncOverlay()
{
    auto sending = send(payload());
    co_await sending;
}

// Only for kinds whose row has a hint: the member pointer is called without a test, and payload()
// checks it beforehand.
QString QuickButtonNotifier::hint() const
{
    const AppLocalizations texts =
        lookupAppLocalizationsWithoutView(_routing.getAppLocale(), _systemLocale.value_or(LocaleTag::parse(u"en")));
    return (texts.*_button.hint)();
}

// Starts as a disabled payload and is filled in only when there are targets. An early return thus
// sends enabled false, no targets and accounts 1, which tells the runner to show none.
QuickButtonNotifier::Payload QuickButtonNotifier::payload()
{
    Payload payload;
    payload.method = methodOf(_kind);
    const bool capture = _button.hint != nullptr;
    // Capture kinds carry a hint even when disabled, as an empty string, so their arguments keep
    // the same shape. The localized text replaces it once there are targets.
    if (capture)
        payload.hint = QString();
    // Only the VPN buttons obey the place here; the remaining kinds go straight to their target
    // list.
    if (_kind == Kind::floating && !_routing.floatingButtonsAllowed())
        return payload;
    const QVariantList list = (_routing.*_button.targets)();
    if (list.isEmpty())
        return payload;
    payload.enabled = true;
    payload.targets = list;
    payload.accounts = _routing.listAccountSlots().size();
    if (capture)
        payload.hint = hint();
    return payload;
}

// Not a coroutine itself: it hands back the channel's task, so the runner's errors surface where
// set() or syncOverlay() awaits it.
QCoro::Task<void> QuickButtonNotifier::send(Payload payload)
{
    return _channel.setOverlay(payload.method, payload.enabled, std::move(payload.targets), payload.accounts,
                               std::move(payload.hint));
}

} // namespace orbvane
