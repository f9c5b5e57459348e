#pragma once

#include "core/i18n/locale_tag.h"
#include "core/util/value_notifier.h"

#include <QCoroTask>
#include <QString>
#include <QVariantList>

#include <nlohmann/json.hpp>

#include <optional>
#include <span>

namespace orbvane {

class RoutingRepository;
class VpnPlatformChannel;

// One kind of the runner's floating buttons (the VPN buttons, the folder
// buttons and the five capture buttons): holds the active slot's switch of
// its kind, stores it per slot, and tells the runner the whole list of
// buttons of its kind for every slot. The list does not depend on the
// state: it always covers every slot whose switch is on.
//
// The capture kinds send their hint in the app's language (the saved one,
// else the system's); the VPN buttons are off while the buttons live in the
// tray ("tray" place); the folder buttons ignore the place.
// Lives on the event loop; the state follows the active slot after
// reload().
class QuickButtonNotifier : public ValueNotifier<bool> {
public:
    enum class Kind { textNote, voice, notes, photo, screenshot, floating, remoteFloating };

    // What one publication sends: the runner method and its arguments
    // ("hint" only for the capture kinds).
    struct Payload {
        QString method;
        bool enabled = false;
        QVariantList targets;
        qint64 accounts = 1;
        std::optional<QString> hint;

        friend bool operator==(const Payload&, const Payload&) = default;
        // {"method", "enabled", "targets", "accounts"[, "hint"]}.
        nlohmann::ordered_json toJson() const;
    };

    QuickButtonNotifier(Kind kind, RoutingRepository& routing, VpnPlatformChannel& channel,
                        std::optional<LocaleTag> systemLocale, QObject* parent = nullptr);

    // "text-note", "voice", "notes", "photo", "screenshot", "floating",
    // "remote-floating".
    static std::optional<Kind> kindNamed(const QString& name);
    static QString nameOf(Kind kind);
    static QString methodOf(Kind kind);

    Kind kind() const { return _kind; }
    // Reads the active slot's switch again (after a slot switch).
    void reload();
    // Stores the active slot's switch, publishes it, then tells the runner.
    // A failed store ends it before the state changes.
    QCoro::Task<void> set(bool value);
    QCoro::Task<void> toggle();
    // Tells the runner again without changing any switch.
    QCoro::Task<void> syncOverlay();

    // What syncOverlay() would send now.
    Payload payload();

private:
    struct Button;
    // One row per kind.
    static std::span<const Button> buttons();
    static const Button& buttonOf(Kind kind);

    QCoro::Task<void> send(Payload payload);
    QString hint() const;

    Kind _kind;
    const Button& _button;
    RoutingRepository& _routing;
    VpnPlatformChannel& _channel;
    std::optional<LocaleTag> _systemLocale;
};

} // namespace orbvane
