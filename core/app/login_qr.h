#pragma once

#include <QString>

#include <optional>

namespace orbvane {

// The sign-in QR payload: "orbvane://login?u=<login>&p=<password>", the
// values form-encoded (a blank as "+", everything but letters, digits and
// "-._~" as percent escapes of its UTF-8 bytes); "p" only with a password.
struct LoginQrCredentials {
    QString login;
    QString password; // empty when the payload has none

    friend bool operator==(const LoginQrCredentials&, const LoginQrCredentials&) = default;
};

QString buildLoginQrPayload(const QString& login, const QString& password);
// None for anything that is not a sign-in payload with a login; surrounding
// blanks and line breaks are ignored. Never throws.
std::optional<LoginQrCredentials> parseLoginQr(const QString& scanned);

} // namespace orbvane
