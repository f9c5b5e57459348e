#pragma once

#include "core/net/http_client_response.h"

#include <QString>

#include <optional>

namespace orbvane {

// How many bytes the body of one download may bring: the size the caller
// expects (of the content, or of one range of it), plus the nonce ahead of
// a sealed body. A peer that announces or sends more fails the download at
// once, before the excess reaches the disk; one that sends less is caught
// by the size check after the body. Without an expected size anything
// goes.
class BodyAllowance {
public:
    BodyAllowance() = default;
    BodyAllowance(std::optional<qint64> expectedSize, QString shownUrl);

    // At the answer's head: whether the body is sealed, and its
    // Content-Length. Throws WebDavException when the length announced is
    // not the one expected.
    void begin(const HttpClientResponse& head, bool sealed);
    // Counts one more piece of the body; throws WebDavException once the
    // body runs past the allowance.
    void take(qint64 bytes);

    // The message of a body whose size is not the expected one.
    static QString mismatch(qint64 actual, qint64 expected, const QString& shownUrl);

private:
    std::optional<qint64> _expected;
    QString _shownUrl;
    qint64 _overhead = 0;
    qint64 _received = 0;
};

} // namespace orbvane
