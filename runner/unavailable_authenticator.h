#pragma once

#include "runner/authenticator.h"

namespace orbvane {

// This desktop offers the application no authentication of the user of
// its own (no fingerprint or password prompt it could ask for), so the app
// lock keeps to its PIN: nothing is available and no dialog is shown.
class UnavailableAuthenticator : public Authenticator {
public:
    bool available() override;
    QCoro::Task<bool> authenticate(Request request) override;
    void cancel() override;
};

} // namespace orbvane
