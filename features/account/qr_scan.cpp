/*
 * Runs the given scanner and reduces a closed page, a cancelled scan and an empty text to the same
 * answer, none.
 */
#include "features/account/qr_scan.h"

#include "features/widgets/snack_bar_host.h"

#include <QPointer>

namespace orbvane {

QCoro::Task<std::optional<QString>> QrScan::scanQr(QWidget* context, Scanner scanner, SnackBarHost* snacks,
                                                   AppLocalizations l10n)
{
    if (!scanner) {
        if (snacks)
            snacks->showMessage(l10n.cameraNone());
        co_return std::nullopt;
    }
    // The widget can be destroyed while the scan is awaited; the pointer then turns null and the
    // text is dropped.
    QPointer<QWidget> shown(context);
    auto scanning = scanner(context);
    const std::optional<QString> text = co_await scanning;
    if (!shown || !text || text->isEmpty())
        co_return std::nullopt;
    co_return text;
}

} // namespace orbvane
