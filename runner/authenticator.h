#pragma once

#include <QCoroTask>
#include <QString>

namespace orbvane {

// What the app lock asks of the desktop's own authentication (biometrics,
// else the user's login password).
class Authenticator {
public:
    struct Request {
        // Shown to the user: why the application asks.
        QString reason;
        // The button that falls back to the password, and the one that gives up.
        QString fallbackTitle;
        QString cancelTitle;
    };

    virtual ~Authenticator() = default;

    // Whether an authentication can be asked for at all.
    virtual bool available() = 0;
    // True when the user authenticated; false when they gave up, failed, or
    // cancel() ended it.
    virtual QCoro::Task<bool> authenticate(Request request) = 0;
    // Ends the running authentication, if any; it then answers false.
    virtual void cancel() = 0;
};

} // namespace orbvane
