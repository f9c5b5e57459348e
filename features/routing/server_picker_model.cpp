/*
 * Derives a picker's button label and sheet entries from one input, computing them afresh on each
 * call. sheetEntries() puts the title and the fixed choices first, then countryEntries() splits
 * the servers into whitelist, Russian and foreign ones and adds the sections that the input
 * allows. An entry is selected when its id equals selectedId, so with no id nothing is marked.
 */
#include "features/routing/server_picker_model.h"

#include "core/vpn/server_ids.h"
#include "theme/app_theme.h"

#include <algorithm>

namespace orbvane {
namespace {

bool byLowerName(const Server& a, const Server& b)
{
    return serverName(a).toLower() < serverName(b).toLower();
}

// Takes a copy, so the caller's list keeps its order. Names that differ only in case stay in the
// order they came in.
ServerList sortedByName(ServerList servers)
{
    std::stable_sort(servers.begin(), servers.end(), byLowerName);
    return servers;
}

} // namespace

QString PickerEntry::kindName(Kind kind)
{
    switch (kind) {
    case Kind::title:
        return QStringLiteral("title");
    case Kind::choice:
        return QStringLiteral("choice");
    case Kind::header:
        return QStringLiteral("header");
    case Kind::server:
        return QStringLiteral("server");
    }
    // Reached only by a value outside the enumerators. With no default branch, the compiler can
    // warn when a new kind is left out of the switch.
    return QStringLiteral("choice");
}

const QString ServerPickerModel::autoAllLabel = QStringLiteral("Авто (все)");
const QString ServerPickerModel::autoRussianLabel = QStringLiteral("Авто (российские)");
const QString ServerPickerModel::autoForeignLabel = QStringLiteral("Авто (иностранные)");

ServerPickerModel::ServerPickerModel(ServerPickerInput input, AppLocalizations texts)
    : _input(std::move(input)), _texts(std::move(texts))
{
}

// The checks run from the direct id to groups, automatic ids and single servers. No id, or one
// that matches nothing, such as a server that has left the list, ends at the "select country"
// label.
QString ServerPickerModel::buttonLabel() const
{
    const std::optional<QString>& id = _input.selectedId;
    if (id == QLatin1String(kDirectServerId))
        return _texts.routingBypassVpn();
    if (const std::optional<QString> group = groupOfServerId(id))
        return *group;
    if (isAutoServerId(id)) {
        if (*id == QLatin1String("__auto_all__"))
            return autoAllLabel;
        if (*id == QLatin1String("__auto_ru__"))
            return autoRussianLabel;
        // An automatic id other than the two above gets the foreign label.
        return autoForeignLabel;
    }
    if (id) {
        for (const Server& server : _input.servers) {
            if (serverId(server) == *id)
                return serverName(server);
        }
    }
    return _texts.routingSelectCountry();
}

QList<PickerEntry> ServerPickerModel::sheetEntries() const
{
    QList<PickerEntry> entries;
    PickerEntry title;
    title.kind = PickerEntry::Kind::title;
    title.title = _texts.routingCountrySelectionTitle();
    entries.append(title);
    entries.append(
        choiceEntry(QLatin1String(kDirectServerId), _texts.routingBypassVpn(), _texts.routingBypassVpnSubtitle()));
    entries.append(
        choiceEntry(QStringLiteral("__auto_all__"), _texts.routingAutoAll(), _texts.routingAutoAllSubtitle()));
    entries.append(choiceEntry(QLatin1String(kAutoForeignServerId), _texts.routingAutoForeign(),
                               _texts.routingAutoForeignSubtitle()));
    // This choice has the Russian colour in every picker, whether or not the input has an accent.
    PickerEntry russian =
        choiceEntry(QStringLiteral("__auto_ru__"), _texts.routingAutoRussian(), _texts.routingAutoRussianSubtitle());
    russian.color = AppTheme::russianRoutingColor;
    entries.append(russian);
    entries.append(countryEntries());
    return entries;
}

QList<PickerEntry> ServerPickerModel::countryEntries() const
{
    ServerList foreign;
    ServerList russian;
    ServerList whitelist;
    // The whitelist is checked first, so a server in both id sets counts as whitelist only. It is
    // then absent from the sheet when showWhitelistSection is off.
    for (const Server& server : _input.servers) {
        const QString& id = serverId(server);
        if (_input.whitelistIds.contains(id))
            whitelist.append(server);
        else if (_input.ruIds.contains(id))
            russian.append(server);
        else
            foreign.append(server);
    }

    ServerList ungrouped;
    QMap<QString, ServerList> groups;
    // Sorting before the split leaves the ungrouped list and each group's members in name order.
    for (const Server& server : sortedByName(foreign)) {
        // Trimming joins " Germany" and "Germany" into one group, and a name of spaces alone
        // counts as no group.
        const QString group = _input.groups.value(serverId(server)).trimmed();
        if (group.isEmpty())
            ungrouped.append(server);
        else
            groups[group].append(server);
    }
    // The map orders its keys by case, which puts "Zurich" before "austria"; this second sort puts
    // "austria" first.
    QStringList groupNames = groups.keys();
    std::stable_sort(groupNames.begin(), groupNames.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });

    QList<PickerEntry> entries;
    // Foreign servers that have a group are not listed singly even for an admin; they show only
    // through the group's tile.
    if (_input.adminView && !ungrouped.isEmpty()) {
        entries.append(headerEntry(_texts.routingServers()));
        for (const Server& server : ungrouped)
            entries.append(serverEntry(server));
    }
    if (!groupNames.isEmpty()) {
        entries.append(headerEntry(_texts.routingCountries()));
        for (const QString& name : groupNames) {
            // The id is the prefix plus the trimmed group name, so picking the tile selects the
            // group and not one server.
            PickerEntry tile = choiceEntry(QLatin1String(kGroupServerIdPrefix) + name, name, QString());
            tile.color = _input.accent;
            tile.bold = true;
            const ServerList& members = groups.value(name);
            // One live member out of three keeps the tile normal. all_of is true for an empty
            // range, but a group exists only once a server was appended to it.
            const bool allDead = std::all_of(members.begin(), members.end(), [this](const Server& server) {
                return _input.deadIds.contains(serverId(server));
            });
            if (allDead) {
                tile.dimmed = true;
                tile.subtitle = _texts.routingNoInternetFromNetwork();
                tile.tone = PickerEntry::Tone::noInternet;
            }
            entries.append(tile);
        }
    }
    if (_input.adminView && !russian.isEmpty()) {
        entries.append(headerEntry(_texts.routingRussianServers()));
        for (const Server& server : sortedByName(russian))
            entries.append(serverEntry(server));
    }
    if (_input.showWhitelistSection && !whitelist.isEmpty()) {
        entries.append(headerEntry(_texts.routingBypassBlocking()));
        for (const Server& server : sortedByName(whitelist))
            entries.append(serverEntry(server));
    }
    return entries;
}

PickerEntry ServerPickerModel::serverEntry(const Server& server) const
{
    PickerEntry entry;
    entry.kind = PickerEntry::Kind::server;
    entry.id = serverId(server);
    entry.title = serverName(server);
    entry.selected = _input.selectedId == entry.id;
    // The order sets which state wins: a dead server shows the "no internet" line even when it is
    // also legacy or Russian, and a legacy one hides the Russian colour.
    if (_input.deadIds.contains(entry.id)) {
        entry.color = deadServerColor;
        entry.subtitle = _texts.routingNoInternetFromNetwork();
        entry.tone = PickerEntry::Tone::noInternet;
    } else if (isLegacyWireGuard(server)) {
        entry.color = legacyServerColor;
        entry.subtitle = _texts.routingLegacyWgCenter();
        entry.tone = PickerEntry::Tone::legacy;
    } else if (_input.ruIds.contains(entry.id)) {
        entry.color = AppTheme::russianRoutingColor;
    }
    return entry;
}

PickerEntry ServerPickerModel::choiceEntry(const QString& id, const QString& title, const QString& subtitle) const
{
    PickerEntry entry;
    entry.kind = PickerEntry::Kind::choice;
    entry.id = id;
    entry.title = title;
    entry.subtitle = subtitle;
    entry.selected = _input.selectedId == id;
    return entry;
}

PickerEntry ServerPickerModel::headerEntry(const QString& title) const
{
    PickerEntry entry;
    entry.kind = PickerEntry::Kind::header;
    entry.title = title;
    entry.color = _input.accent;
    return entry;
}

// A server counts as legacy when it is a WireGuard one whose id lacks the managed prefix.
bool ServerPickerModel::isLegacyWireGuard(const Server& server) const
{
    return std::holds_alternative<WireGuardServer>(server) &&
           !serverId(server).startsWith(QLatin1String(kManagedServerIdPrefix));
}

} // namespace orbvane
