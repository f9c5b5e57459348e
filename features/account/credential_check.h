#pragma once

#include "features/account/account_questions.h"
#include "features/account/shown_text.h"
#include "l10n/app_localizations.h"

#include <optional>

namespace orbvane {

// What a sign-in or creation dialog makes of its two fields: the
// credentials it closes with, or the error line it shows instead.
struct CredentialCheck {
    std::optional<Credentials> credentials;
    ShownText error;

    // Sign-in: a login that is not blank once trimmed and a password that
    // is not empty, taken as typed (a password of blanks is a password).
    static CredentialCheck forLogin(const AppLocalizations& texts, const QString& login, const QString& password);
    // Creation: the trimmed login (may be empty: the server picks one) and
    // a trimmed password of at least 4 characters.
    static CredentialCheck forNewAccount(const AppLocalizations& texts, const QString& login, const QString& password);
};

} // namespace orbvane
