/*
 * Turns a heal step into its bare name, and into a longer form built on that name; a value outside
 * the enum gives an empty name.
 */
#include "core/relay/relay_heal_step.h"

namespace orbvane {

QString relayHealStepName(RelayHealStep step)
{
    switch (step) {
    case RelayHealStep::none:
        return QStringLiteral("none");
    case RelayHealStep::reconnect:
        return QStringLiteral("reconnect");
    case RelayHealStep::restartAgent:
        return QStringLiteral("restartAgent");
    case RelayHealStep::restartApp:
        return QStringLiteral("restartApp");
    }
    return {};
}

QString toString(RelayHealStep step)
{
    return QStringLiteral("RelayHealStep.") + relayHealStepName(step);
}

} // namespace orbvane
