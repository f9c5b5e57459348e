/*
 * Checks the size of a download's body against an expected size, first by the announced length in
 * begin() and then by the running count in take(). begin() must come before take(), as it sets the
 * overhead that a sealed body adds to the limit. Error messages subtract that overhead again, so
 * they speak of content sizes.
 */
#include "core/webdav/body_allowance.h"

#include "core/files/fs_e2e_crypto.h"
#include "core/webdav/webdav_exception.h"

namespace orbvane {

// A negative size is treated as unknown, which turns both checks off.
BodyAllowance::BodyAllowance(std::optional<qint64> expectedSize, QString shownUrl)
    : _expected(expectedSize && *expectedSize >= 0 ? expectedSize : std::nullopt), _shownUrl(std::move(shownUrl))
{
}

QString BodyAllowance::mismatch(qint64 actual, qint64 expected, const QString& shownUrl)
{
    return QStringLiteral("Файл доехал не полностью (%1 ≠ %2): %3").arg(actual).arg(expected).arg(shownUrl);
}

void BodyAllowance::begin(const HttpClientResponse& head, bool sealed)
{
    // Set before the early returns, because take() relies on it even when the announced length
    // cannot be checked.
    _overhead = sealed ? FsE2eCrypto::kNonceLength : 0;
    if (!_expected)
        return;
    // A length of an encoded body says nothing about the bytes it decodes to.
    const QByteArray encoding = head.headers.value("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return;
    bool isNumber = false;
    const qint64 announced = head.headers.value("Content-Length").trimmed().toLongLong(&isNumber);
    // A missing or unreadable length passes and leaves the check to take(). For an unsealed body
    // expected to have 1000 bytes, an announced 1200 or 900 throws here, before any of the body is
    // counted.
    if (isNumber && announced != *_expected + _overhead)
        throw WebDavException(mismatch(announced - _overhead, *_expected, _shownUrl));
}

void BodyAllowance::take(qint64 bytes)
{
    // Counted before the comparison, so the piece that crosses the limit throws at once. Exactly
    // the allowed size passes, and a body that ends short goes unnoticed here.
    _received += bytes;
    if (_expected && _received > *_expected + _overhead)
        throw WebDavException(mismatch(_received - _overhead, *_expected, _shownUrl));
}

} // namespace orbvane
