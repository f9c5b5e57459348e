#pragma once

#include "features/account/shown_text.h"
#include "features/myserver/own_server_power_view.h"

#include <QList>
#include <QString>

#include <optional>

namespace orbvane {

// The access card: the external host and the one line on reachability.
struct MyServerAccessView {
    enum class Icon { error, check, info };
    // The external host, or "—".
    QString host;
    ShownText line;
    StatusRole colour = StatusRole::muted;
    Icon icon = Icon::info;
    bool recheckEnabled = true;

    friend bool operator==(const MyServerAccessView&, const MyServerAccessView&) = default;
};

// One row of the details for manual entry.
struct MyServerParamRow {
    ShownText label;
    // "—" when unknown; the copy button is then off.
    QString value;
    bool copyEnabled = false;

    friend bool operator==(const MyServerParamRow&, const MyServerParamRow&) = default;
};

struct MyServerLinkView {
    std::optional<QString> link;
    // What stands in place of the link while there is none.
    std::optional<ShownText> empty;
    bool buttonsEnabled = false;
    // Shown once the keys exist.
    std::optional<QList<MyServerParamRow>> details;

    friend bool operator==(const MyServerLinkView&, const MyServerLinkView&) = default;
};

struct MyServerSettingsView {
    QString port;
    QString decoy;
    bool autostart = false;
    bool allowLan = true;
    // The home subnet, or "—".
    QString lanSubnet;

    friend bool operator==(const MyServerSettingsView&, const MyServerSettingsView&) = default;
};

// An entry of the connect row's picker.
struct MyServerTargetItem {
    QString id;
    QString title;
    // "address:port"; empty for "without my server".
    QString subtitle;

    friend bool operator==(const MyServerTargetItem&, const MyServerTargetItem&) = default;
};

struct MyServerConnectRowView {
    QString target;
    QList<MyServerTargetItem> items;
    ShownText button;
    // The button disconnects (a stop icon).
    bool active = false;
    bool sideBySide = false;
    bool enabled = true;

    friend bool operator==(const MyServerConnectRowView&, const MyServerConnectRowView&) = default;
};

// One own server to connect to.
struct MyServerTileView {
    QString id;
    QString title;
    // "address:port".
    QString subtitle;
    bool isDefault = false;
    bool expanded = false;
    // Connect, rename and remove stand in a row under the title rather
    // than beside it, so a narrow page leaves the address its full width.
    bool actionsBelow = false;
    // The home subnet, or "—".
    QString subnet;
    bool internetVia = false;
    QString internetDescription;
    // The internet exit's name, only while internet does not go through
    // this server.
    std::optional<QString> exitRow;

    friend bool operator==(const MyServerTileView&, const MyServerTileView&) = default;
};

// What the my-server page shows above its WireGuard section.
struct MyServerPageView {
    bool openClient = true;
    bool openVless = false;

    OwnServerPowerView power;
    MyServerAccessView access;
    MyServerLinkView link;
    MyServerSettingsView settings;

    std::optional<MyServerConnectRowView> connectRow;
    QList<MyServerTileView> tiles;
    bool clientEmpty = true;
    bool lanHelp = false;

    friend bool operator==(const MyServerPageView&, const MyServerPageView&) = default;
};

} // namespace orbvane
