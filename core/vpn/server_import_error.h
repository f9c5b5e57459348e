#pragma once

#include "core/util/format_error.h"
#include "core/vpn/server_import_failure.h"

#include <QStringList>

namespace orbvane {

// A share link or WireGuard configuration that cannot be imported: its
// message is the failure's text with the details in their places, and
// failure() says which it was, so a screen can put it in words of its own.
class ServerImportError : public FormatError {
public:
    explicit ServerImportError(ServerImportFailure failure, const QStringList& details = {});

    ServerImportFailure failure() const { return _failure; }

private:
    ServerImportFailure _failure;
};

} // namespace orbvane
