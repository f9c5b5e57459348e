#pragma once

#include "core/util/error_text_table.h"

namespace orbvane {

// What went wrong with a request of the account client, when it was not
// the server's own "detail" (BillingApiException::failure()).
enum class BillingFailure {
    // No route, the host unknown or the connection refused: "Нет сети: <why>".
    noNetwork,
    // "TLS не установлен: <why>".
    tls,
    // The connection ended before the answer did: "Обрыв связи: <why>".
    connectionDropped,
    // "Сервер не ответил за 12 с".
    timeout,
    // Any other failure on the way: "Сбой сети: <why>".
    networkFault,
    // An error status without a readable detail: "Ошибка сервера (<status>)".
    serverError,
    // An answer that is not a JSON object: "Сервер вернул <status>: <body>".
    unreadableAnswer,
};

// The account client's texts of each failure, as shown to the user.
const ErrorTextTable<BillingFailure>& billingFailureTexts();

} // namespace orbvane
