/*
 * Adds a fixed table of pages to the names any screen can open, and opens a name by trying that
 * table before the screen itself.
 */
#include "features/screens/shared_pages.h"

#include "core/diagnostics/error_reporter.h"
#include "features/screens/page_stack.h"
#include "features/screens/screen.h"
#include "features/screens/screen_context.h"
#include "features/servers/qr_scan_screen.h"

namespace orbvane {

const QList<SharedPage>& sharedPages()
{
    static const QList<SharedPage> pages{
        {QStringLiteral("qr-scan"), &QrScanScreen::create},
    };
    return pages;
}

// A name the screen shares with the table would be listed twice, and openOn() would open the
// shared page.
QStringList openNamesOf(const Screen& screen)
{
    QStringList names = screen.openNames();
    for (const SharedPage& page : sharedPages())
        names.append(page.name);
    return names;
}

bool openOn(Screen& screen, const ScreenContext& context, const QString& name)
{
    for (const SharedPage& page : sharedPages()) {
        if (page.name == name) {
            // Shown until it pops; nothing here waits for its result.
            ErrorReporter::runDetached(context.pages.push(page.create(context)));
            // True means the push was started, not that the page has closed.
            return true;
        }
    }
    return screen.open(name);
}

} // namespace orbvane
