/*
 * Turns server states into colour roles and catalogue keys, and typed or pasted text into checked
 * values. The functions keep no state: each answer follows from the arguments alone. Each switch
 * lists its enumerators without a default and ends in a fallback return, reached only by a value
 * outside the enum.
 */
#include "features/myserver/my_server_rules.h"

#include "core/routing/my_server_targets.h"

namespace orbvane {

QString statusRoleName(StatusRole role)
{
    switch (role) {
    case StatusRole::muted:
        return QStringLiteral("muted");
    case StatusRole::tertiary:
        return QStringLiteral("tertiary");
    case StatusRole::primary:
        return QStringLiteral("primary");
    case StatusRole::error:
        return QStringLiteral("error");
    }
    return {};
}

const char* runStateKey(SelfServerRunState run)
{
    switch (run) {
    case SelfServerRunState::stopped:
        return "myServerStateStopped";
    case SelfServerRunState::starting:
    case SelfServerRunState::stopping:
        return "myServerStateStarting";
    case SelfServerRunState::running:
        return "myServerStateRunning";
    case SelfServerRunState::failed:
        return "myServerStateFailed";
    }
    return "myServerStateStopped";
}

StatusRole runStateRole(SelfServerRunState run)
{
    switch (run) {
    case SelfServerRunState::stopped:
        return StatusRole::muted;
    case SelfServerRunState::starting:
    case SelfServerRunState::stopping:
        return StatusRole::tertiary;
    case SelfServerRunState::running:
        return StatusRole::primary;
    case SelfServerRunState::failed:
        return StatusRole::error;
    }
    return StatusRole::muted;
}

const char* errorKey(SelfServerError error)
{
    switch (error) {
    case SelfServerError::noHelper:
        return "myServerErrNoHelper";
    case SelfServerError::portBusy:
        return "myServerErrPortBusy";
    case SelfServerError::startFailed:
        return "myServerErrStartFailed";
    case SelfServerError::keygenFailed:
        return "myServerErrKeygen";
    case SelfServerError::natConflict:
        return "myServerErrNatConflict";
    }
    return "myServerErrStartFailed";
}

std::optional<int> parseNumberIn(const QString& text, int low, int high)
{
    bool ok = false;
    // The flag tells a typed 0 from a failure, as toInt returns 0 for empty, non-numeric and
    // overflowing text. As a port, " 443 " gives 443, while "70000" parses but is refused as above
    // 65535.
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<int> parsePort(const QString& text)
{
    return parseNumberIn(text, 1, 65535);
}

std::optional<int> parseWgMtu(const QString& text)
{
    return parseNumberIn(text, 1280, 1500);
}

QString noValueText()
{
    return QStringLiteral("—");
}

QString pastePrefill(const QString& clipboard)
{
    const QString text = clipboard.trimmed();
    // The link prefix must open the text and is matched case-sensitively; the section header may
    // stand anywhere, so a configuration with comment lines before it is still taken.
    if (text.startsWith(QLatin1String("vless://")) || text.contains(QLatin1String("[Interface]")))
        return text;
    return {};
}

QString connectTarget(const std::optional<QString>& picked, const std::optional<QString>& homeRouteId,
                      const std::optional<QString>& defaultId, const QStringList& ownIds)
{
    // A pick can outlive its server. Once the id has left ownIds the pick is ignored, and the
    // preselection is worked out as if nothing had been picked.
    if (picked && (*picked == QLatin1String(kWithoutOwnServer) || ownIds.contains(*picked)))
        return *picked;
    return myServerPickerDefaultTarget(homeRouteId, defaultId, ownIds);
}

} // namespace orbvane
