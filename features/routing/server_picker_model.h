#pragma once

#include "core/models/server.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QMap>
#include <QRgb>
#include <QSet>
#include <QString>

#include <optional>

namespace orbvane {

// What one server picker is built from, fixed when it is made.
struct ServerPickerInput {
    ServerList servers;
    std::optional<QString> selectedId;
    QSet<QString> deadIds;
    // The account is an admin: single servers are listed too.
    bool adminView = false;
    // Only the main picker lists the "bypass blocking" servers apart.
    bool showWhitelistSection = false;
    QSet<QString> whitelistIds;
    QSet<QString> ruIds;
    // Server id -> group name, as stored (untrimmed).
    QMap<QString, QString> groups;
    // The Russian picker's blue; none: the theme's primary colour.
    std::optional<QRgb> accent;

    friend bool operator==(const ServerPickerInput&, const ServerPickerInput&) = default;
};

// One entry of the picker's sheet, top to bottom.
struct PickerEntry {
    enum class Kind { title, choice, header, server };
    // How the subtitle is drawn: plain, the red "no internet" line or the
    // amber legacy-hub line.
    enum class Tone { plain, noInternet, legacy };

    Kind kind = Kind::choice;
    // What a tap picks; empty for the title and headers.
    QString id;
    QString title;
    QString subtitle;
    Tone tone = Tone::plain;
    bool selected = false;
    // The title's colour; none: the theme's (the primary colour for
    // headers and group titles, the text colour otherwise).
    std::optional<QRgb> color;
    // Drawn in the theme's disabled colour, still pickable.
    bool dimmed = false;
    // A group's title is bold.
    bool bold = false;

    friend bool operator==(const PickerEntry&, const PickerEntry&) = default;

    // "title", "choice", "header" or "server".
    static QString kindName(Kind kind);
};

// The logic of one server picker without widgets: the label of its button
// and the entries of its sheet. Fixed choices, then the server groups the
// user sees as countries; single servers only in the admin view, and the
// "bypass blocking" servers apart in the main picker.
class ServerPickerModel {
public:
    // Colours that carry meaning in the sheet.
    static constexpr QRgb deadServerColor = 0xFF9E9E9E;
    static constexpr QRgb legacyServerColor = 0xFFFFA000;
    // Fixed labels of the automatic choices on the button.
    static const QString autoAllLabel;
    static const QString autoRussianLabel;
    static const QString autoForeignLabel;

    ServerPickerModel(ServerPickerInput input, AppLocalizations texts);

    const ServerPickerInput& input() const { return _input; }
    QString buttonLabel() const;
    QList<PickerEntry> sheetEntries() const;

private:
    QList<PickerEntry> countryEntries() const;
    PickerEntry serverEntry(const Server& server) const;
    PickerEntry choiceEntry(const QString& id, const QString& title, const QString& subtitle) const;
    PickerEntry headerEntry(const QString& title) const;
    bool isLegacyWireGuard(const Server& server) const;

    ServerPickerInput _input;
    AppLocalizations _texts;
};

} // namespace orbvane
