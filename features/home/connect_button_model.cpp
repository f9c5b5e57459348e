/*
 * Works out the button's look once, in the constructor, so the getters only read stored values.
 * Connected and paused come first and ignore servers, selection and the busy flag, so
 * disconnecting stays possible even with an empty list.
 */
#include "features/home/connect_button_model.h"

namespace orbvane {

ConnectButtonModel::ConnectButtonModel(VpnState state, const ServerList& servers, const std::optional<Server>& selected,
                                       bool automatic, bool busy)
{
    if (state == VpnState::connected || state == VpnState::paused) {
        _style = Style::tonal;
        _icon = state == VpnState::paused ? Icon::pause : Icon::power;
        _labelKey = QStringLiteral("homeDisconnect");
        _enabled = true;
        _pausedNote = state == VpnState::paused;
        return;
    }
    const bool working = busy || state == VpnState::connecting;
    const bool noChoice = !selected && !automatic;
    _style = Style::filled;
    _icon = working ? Icon::spinner : Icon::power;
    _labelKey = working ? QStringLiteral("fsLinkConnecting") : QStringLiteral("homeConnect");
    // While working, the button is disabled and cancel takes its place.
    _enabled = !working && !servers.isEmpty() && !noChoice;
    _cancel = working;
    // The empty list wins: with no servers and no choice, only the add hint shows.
    if (servers.isEmpty())
        _hintKey = QStringLiteral("homeAddServerHint");
    else if (noChoice)
        _hintKey = QStringLiteral("homeSelectServerAbove");
}

} // namespace orbvane
