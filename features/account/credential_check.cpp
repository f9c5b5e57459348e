/*
 * Turns the two typed fields of a dialog into either credentials or an error line, leaving the
 * other of the two empty.
 */
#include "features/account/credential_check.h"

namespace orbvane {

CredentialCheck CredentialCheck::forLogin(const AppLocalizations& texts, const QString& login, const QString& password)
{
    if (login.trimmed().isEmpty() || password.isEmpty())
        return {std::nullopt, keyed("premiumLoginNeedBoth", texts.premiumLoginNeedBoth())};
    return {Credentials{login.trimmed(), password}, {}};
}

CredentialCheck CredentialCheck::forNewAccount(const AppLocalizations& texts, const QString& login,
                                               const QString& password)
{
    // The length counts after trimming: " abc " shrinks to 3 characters and is refused, "abcd"
    // passes.
    if (password.trimmed().size() < 4)
        return {std::nullopt, keyed("premiumPasswordRequired", texts.premiumPasswordRequired())};
    return {Credentials{login.trimmed(), password.trimmed()}, {}};
}

} // namespace orbvane
