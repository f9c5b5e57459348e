/*
 * Refuses every authentication request without suspending, so cancel() has nothing to interrupt.
 */
#include "runner/unavailable_authenticator.h"

namespace orbvane {

bool UnavailableAuthenticator::available()
{
    return false;
}

QCoro::Task<bool> UnavailableAuthenticator::authenticate(Request)
{
    co_return false;
}

void UnavailableAuthenticator::cancel() {}

} // namespace orbvane
