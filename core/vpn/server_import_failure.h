#pragma once

#include "core/util/error_text_table.h"

namespace orbvane {

// Why a share link or a WireGuard configuration could not be imported
// (ServerImportError::failure()).
enum class ServerImportFailure {
    // The link as a whole: "Некорректная ссылка: <why>".
    badLink,
    badBase64,
    badUtf8InBase64,
    vlessIncomplete,
    vmessNotJson,
    vmessNotObject,
    vmessNoAddress,
    vmessPortOutOfRange,
    shadowsocksNoAt,
    shadowsocksNoMethodPassword,
    shadowsocksPortNotNumber,
    shadowsocksNoAddress,
    shadowsocksPortOutOfRange,
    trojanIncomplete,
    tuicIncomplete,
    hysteria2Incomplete,
    // A WireGuard .conf file.
    wireGuardKeysMissing,
    wireGuardEndpointForm,
    wireGuardPortNotNumber,
    wireGuardPortOutOfRange,
    // "Строка <line>: адрес «<item>» в <key> не разобран".
    wireGuardAddress,
    wireGuardMtuOutOfRange,
    wireGuardKeepaliveOutOfRange,
};

// The import's texts of each failure, as shown to the user.
const ErrorTextTable<ServerImportFailure>& serverImportFailureTexts();

} // namespace orbvane
