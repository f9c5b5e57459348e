/*
 * Forwards theme brightness to the runner's window, dropping repeats.
 */
#include "features/shell/window_appearance_sync.h"

#include "core/diagnostics/error_reporter.h"
#include "core/util/ignoring_failure.h"

#include <QVariantMap>

namespace orbvane {
WindowAppearanceSync::WindowAppearanceSync(ChannelMessenger& messenger)
    : _channel(QStringLiteral("orbvane/window"), messenger)
{
}

void WindowAppearanceSync::sync(bool dark)
{
    // Before the first send the optional is empty and equals neither bool, so the first call goes
    // out even for false.
    if (_lastSent == dark)
        return;
    // Remembered before the send, which nothing waits for.
    _lastSent = dark;
    ErrorReporter::runDetached(ignoringFailure(
        _channel.invokeMethod(QStringLiteral("setBrightness"), QVariantMap{{QStringLiteral("dark"), dark}}),
        QStringLiteral("setBrightness")));
}

} // namespace orbvane
