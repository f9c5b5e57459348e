#pragma once

#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace orbvane {

class SnackBarHost;

// Reading a QR code with the camera, for the sign-in, linking and server
// screens. The scanner is the QR scan page (QrScanScreen::scanner); a scan
// without one says that no camera is there and reads nothing.
class QrScan {
public:
    // Opens the scanner over `context`; answers the first non-empty text
    // it read, or none when the user left it.
    using Scanner = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;

    // With no scanner, shows `cameraNone` on `snacks` (when given) and
    // answers none.
    static QCoro::Task<std::optional<QString>> scanQr(QWidget* context, Scanner scanner, SnackBarHost* snacks,
                                                      AppLocalizations l10n);
};

} // namespace orbvane
