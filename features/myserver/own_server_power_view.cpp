/*
 * Maps a server's run state, error and busy flag to the texts, colour and button of its power
 * card.
 */
#include "features/myserver/own_server_power_view.h"

namespace orbvane {

ShownText catalogueText(const AppLocalizations& texts, const char* key)
{
    const QString name = QString::fromLatin1(key);
    return ShownText{name, texts.message(name, {})};
}

OwnServerPowerView OwnServerPowerView::build(SelfServerRunState run, std::optional<SelfServerError> error, bool busy,
                                             const AppLocalizations& texts)
{
    OwnServerPowerView view;
    view.status = catalogueText(texts, runStateKey(run));
    view.colour = runStateRole(run);
    if (error)
        view.error = catalogueText(texts, errorKey(*error));
    view.stops = run == SelfServerRunState::running;
    // Only a running server gets Stop; every other state gets Start. Busy does not change the
    // label, it only disables the button.
    view.button = catalogueText(texts, view.stops ? "myServerStop" : "myServerStart");
    view.enabled = !busy;
    return view;
}

} // namespace orbvane
