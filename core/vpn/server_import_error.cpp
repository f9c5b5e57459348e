/*
 * Fixes the message at construction, from the failure's text and its details.
 */
#include "core/vpn/server_import_error.h"

namespace orbvane {

ServerImportError::ServerImportError(ServerImportFailure failure, const QStringList& details)
    : FormatError(serverImportFailureTexts().text(failure, details)), _failure(failure)
{
}

} // namespace orbvane
