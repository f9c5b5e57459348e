/*
 * Carries out a screen's share actions through the platform, confirming copied text in a snack
 * bar.
 */
#include "features/screens/screen_context.h"

#include "features/screens/platform.h"
#include "features/widgets/snack_bar_host.h"
#include "l10n/app_localizations.h"

namespace orbvane {

void ScreenContext::shareText(const QString& text) const
{
    platform.setClipboardText(text);
    snackBars.showMessage(texts.miscLogsCopied());
}

void ScreenContext::shareFiles(const QStringList& files) const
{
    // Only the first file is revealed; first() needs a non-empty list.
    if (!files.isEmpty())
        platform.revealInFileManager(files.first());
}

} // namespace orbvane
