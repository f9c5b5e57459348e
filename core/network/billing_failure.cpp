/*
 * Pairs each failure kind with its user-facing text, whose %1 and %2 stand for details such as a
 * status: serverError with 503 reads "Ошибка сервера (503)".
 */
#include "core/network/billing_failure.h"

namespace orbvane {

const ErrorTextTable<BillingFailure>& billingFailureTexts()
{
    // Built on the first call, then shared by reference.
    static const ErrorTextTable<BillingFailure> table{
        {BillingFailure::noNetwork, "Нет сети: %1"},
        {BillingFailure::tls, "TLS не установлен: %1"},
        {BillingFailure::connectionDropped, "Обрыв связи: %1"},
        {BillingFailure::timeout, "Сервер не ответил за 12 с"},
        {BillingFailure::networkFault, "Сбой сети: %1"},
        {BillingFailure::serverError, "Ошибка сервера (%1)"},
        {BillingFailure::unreadableAnswer, "Сервер вернул %1: %2"},
    };
    return table;
}

} // namespace orbvane
