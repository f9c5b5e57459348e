/*
 * Turns a PIN into a salted digest, writes and reads that pair as JSON, and checks a PIN against
 * it. make() and matches() both go through digest(), so a record matches only while its input
 * format stays the same. parse() lets through only records that isWellFormed() accepts.
 */
#include "features/security/pin_record.h"

#include "core/util/format_error.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace orbvane {
namespace {

// Two hexadecimal digits stand for one byte: 16 salt bytes give 32 digits, and the 32 bytes of
// SHA-256 give 64.
constexpr int kSaltBytes = 16;
constexpr int kSaltDigits = 32;
constexpr int kHashDigits = 64;

QString invalidRecordMessage()
{
    return QStringLiteral("Invalid local PIN record");
}

} // namespace

QString PinRecord::digest(const QString& salt, const QString& pin)
{
    // The salt goes in as its hexadecimal text, not as raw bytes: salt "ab" and PIN "12" hash the
    // five bytes "ab:12".
    const QByteArray input = (salt + QLatin1Char(':') + pin).toUtf8();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.constData(), static_cast<size_t>(input.size()), out, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), int(length)).toHex());
}

PinRecord PinRecord::make(const QByteArray& saltBytes, const QString& pin)
{
    const QString salt = QString::fromLatin1(saltBytes.toHex());
    return {salt, digest(salt, pin)};
}

QByteArray PinRecord::randomSaltBytes()
{
    QByteArray bytes(kSaltBytes, '\0');
    // A failure throws, so the zero-filled buffer is never returned as a salt.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), kSaltBytes) != 1)
        throw std::runtime_error("the secure random source failed");
    return bytes;
}

bool PinRecord::isLowerHex(const QString& text, int length)
{
    if (text.size() != length)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

PinRecord PinRecord::parse(const QString& text)
{
    const std::string utf8 = text.toStdString();
    // With exceptions off, broken JSON gives a discarded value, which is not an object and fails
    // the next test.
    const nlohmann::json doc = nlohmann::json::parse(utf8, nullptr, false);
    if (!doc.is_object())
        throw FormatError(invalidRecordMessage());
    // A missing or non-text entry becomes an empty text, which then fails the length check.
    const auto textOf = [&doc](const char* name) {
        const auto it = doc.find(name);
        return it != doc.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    PinRecord record{textOf("salt"), textOf("hash")};
    if (!record.isWellFormed())
        throw FormatError(invalidRecordMessage());
    return record;
}

bool PinRecord::isWellFormed() const
{
    return isLowerHex(salt, kSaltDigits) && isLowerHex(hash, kHashDigits);
}

QString PinRecord::toJsonText() const
{
    nlohmann::ordered_json doc;
    doc["salt"] = salt.toStdString();
    doc["hash"] = hash.toStdString();
    return QString::fromStdString(doc.dump());
}

bool PinRecord::matches(const QString& pin) const
{
    const QByteArray wanted = hash.toLatin1();
    const QByteArray given = digest(salt, pin).toLatin1();
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both.
    return wanted.size() == given.size() &&
           CRYPTO_memcmp(wanted.constData(), given.constData(), static_cast<size_t>(wanted.size())) == 0;
}

} // namespace orbvane
