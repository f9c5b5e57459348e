#include "features/tray/quick_button_notifier.h"

#include "core/storage/routing_repository.h"
#include "core/util/json_variant.h"
#include "core/vpn/vpn_platform_channel.h"
#include "l10n/app_localizations_lookup.h"

#include <QVariant>

namespace orbvane {

namespace {

bool isCapture(QuickButtonNotifier::Kind kind)
{
    using Kind = QuickButtonNotifier::Kind;
    return kind != Kind::floating && kind != Kind::remoteFloating;
}

} // namespace

nlohmann::ordered_json QuickButtonNotifier::Payload::toJson() const
{
    nlohmann::ordered_json json{
        {"method", method.toStdString()},
        {"enabled", enabled},
        {"targets", variantToJson(targets)},
        {"accounts", accounts},
    };
    if (hint)
        json["hint"] = hint->toStdString();
    return json;
}

QuickButtonNotifier::QuickButtonNotifier(Kind kind, RoutingRepository& routing, VpnPlatformChannel& channel,
                                         std::optional<LocaleTag> systemLocale, QObject* parent)
    : ValueNotifier<bool>(false, parent), _kind(kind), _routing(routing), _channel(channel),
      _systemLocale(std::move(systemLocale))
{
    reload();
}

std::optional<QuickButtonNotifier::Kind> QuickButtonNotifier::kindNamed(const QString& name)
{
    for (const Kind kind : {Kind::textNote, Kind::voice, Kind::notes, Kind::photo, Kind::screenshot, Kind::floating,
                            Kind::remoteFloating}) {
        if (nameOf(kind) == name)
            return kind;
    }
    return std::nullopt;
}

QString QuickButtonNotifier::nameOf(Kind kind)
{
    switch (kind) {
    case Kind::textNote:
        return QStringLiteral("text-note");
    case Kind::voice:
        return QStringLiteral("voice");
    case Kind::notes:
        return QStringLiteral("notes");
    case Kind::photo:
        return QStringLiteral("photo");
    case Kind::screenshot:
        return QStringLiteral("screenshot");
    case Kind::floating:
        return QStringLiteral("floating");
    case Kind::remoteFloating:
        return QStringLiteral("remote-floating");
    }
    return {};
}

QString QuickButtonNotifier::methodOf(Kind kind)
{
    switch (kind) {
    case Kind::textNote:
        return QStringLiteral("setTextNoteOverlay");
    case Kind::voice:
        return QStringLiteral("setVoiceOverlay");
    case Kind::notes:
        return QStringLiteral("setNotesOverlay");
    case Kind::photo:
        return QStringLiteral("setPhotoOverlay");
    case Kind::screenshot:
        return QStringLiteral("setScreenshotOverlay");
    case Kind::floating:
        return QStringLiteral("setFloatingOverlay");
    case Kind::remoteFloating:
        return QStringLiteral("setFolderLauncherOverlay");
    }
    return {};
}

void QuickButtonNotifier::reload()
{
    bool value = false;
    switch (_kind) {
    case Kind::textNote:
        value = _routing.getTextNoteButton();
        break;
    case Kind::voice:
        value = _routing.getVoiceButton();
        break;
    case Kind::notes:
        value = _routing.getNotesButton();
        break;
    case Kind::photo:
        value = _routing.getPhotoButton();
        break;
    case Kind::screenshot:
        value = _routing.getScreenshotButton();
        break;
    case Kind::floating:
        value = _routing.getFloatingButton();
        break;
    case Kind::remoteFloating:
        value = _routing.getRemoteFloatingButton();
        break;
    }
    publish(value);
}

QCoro::Task<void> QuickButtonNotifier::store(bool value)
{
    switch (_kind) {
    case Kind::textNote:
        return _routing.setTextNoteButton(value);
    case Kind::voice:
        return _routing.setVoiceButton(value);
    case Kind::notes:
        return _routing.setNotesButton(value);
    case Kind::photo:
        return _routing.setPhotoButton(value);
    case Kind::screenshot:
        return _routing.setScreenshotButton(value);
    case Kind::floating:
        return _routing.setFloatingButton(value);
    case Kind::remoteFloating:
        break;
    }
    return _routing.setRemoteFloatingButton(value);
}

QCoro::Task<void> QuickButtonNotifier::set(bool value)
{
    auto storing = store(value);
    co_await storing;
    publish(value);
    auto sending = send(payload());
    co_await sending;
}

QCoro::Task<void> QuickButtonNotifier::toggle()
{
    auto setting = set(!state());
    co_await setting;
}

QCoro::Task<void> QuickButtonNotifier::syncOverlay()
{
    auto sending = send(payload());
    co_await sending;
}

QVariantList QuickButtonNotifier::targets()
{
    switch (_kind) {
    case Kind::textNote:
        return _routing.textNoteTargetsByAccount();
    case Kind::voice:
        return _routing.voiceTargetsByAccount();
    case Kind::notes:
        return _routing.notesTargetsByAccount();
    case Kind::photo:
        return _routing.photoTargetsByAccount();
    case Kind::screenshot:
        return _routing.screenshotTargetsByAccount();
    case Kind::floating:
        return _routing.vpnFloatingSlots();
    case Kind::remoteFloating:
        break;
    }
    return _routing.remoteFloatingSlots();
}

QString QuickButtonNotifier::hint() const
{
    const AppLocalizations texts =
        lookupAppLocalizationsWithoutView(_routing.getAppLocale(), _systemLocale.value_or(LocaleTag::parse(u"en")));
    switch (_kind) {
    case Kind::textNote:
        return texts.textNoteButtonHint();
    case Kind::voice:
        return texts.voiceButtonHint();
    case Kind::notes:
        return texts.notesButtonHint();
    case Kind::photo:
        return texts.photoButtonHint();
    case Kind::screenshot:
        return texts.screenshotButtonHint();
    case Kind::floating:
    case Kind::remoteFloating:
        break;
    }
    return {};
}

QuickButtonNotifier::Payload QuickButtonNotifier::payload()
{
    Payload payload;
    payload.method = methodOf(_kind);
    if (isCapture(_kind))
        payload.hint = QString();
    if (_kind == Kind::floating && !_routing.floatingButtonsAllowed())
        return payload;
    const QVariantList list = targets();
    if (list.isEmpty())
        return payload;
    payload.enabled = true;
    payload.targets = list;
    payload.accounts = _routing.listAccountSlots().size();
    if (isCapture(_kind))
        payload.hint = hint();
    return payload;
}

QCoro::Task<void> QuickButtonNotifier::send(Payload payload)
{
    switch (_kind) {
    case Kind::textNote:
        return _channel.setTextNoteOverlay(payload.enabled, payload.targets, payload.accounts, *payload.hint);
    case Kind::voice:
        return _channel.setVoiceOverlay(payload.enabled, payload.targets, payload.accounts, *payload.hint);
    case Kind::notes:
        return _channel.setNotesOverlay(payload.enabled, payload.targets, payload.accounts, *payload.hint);
    case Kind::photo:
        return _channel.setPhotoOverlay(payload.enabled, payload.targets, payload.accounts, *payload.hint);
    case Kind::screenshot:
        return _channel.setScreenshotOverlay(payload.enabled, payload.targets, payload.accounts, *payload.hint);
    case Kind::floating:
        return _channel.setFloatingOverlay(payload.enabled, payload.targets, payload.accounts);
    case Kind::remoteFloating:
        break;
    }
    return _channel.setFolderLauncherOverlay(payload.enabled, payload.targets, payload.accounts);
}

} // namespace orbvane
