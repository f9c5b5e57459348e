#pragma once

#include <QByteArray>
#include <QString>

namespace orbvane {

// The stored form of the app lock's PIN: a salt of 16 random bytes as 32
// lower-case hexadecimal digits, and the SHA-256 digest of the UTF-8 bytes
// of the salt, ":" and the trimmed PIN, as 64 such digits. The PIN itself
// is never kept. The keychain holds it as the JSON text
// {"salt": SALT, "hash": HASH}.
struct PinRecord {
    QString salt;
    QString hash;

    // The digest of SALT and PIN (already trimmed by the caller).
    static QString digest(const QString& salt, const QString& pin);
    // A record for PIN (trimmed by the caller) with SALT_BYTES as its salt.
    static PinRecord make(const QByteArray& saltBytes, const QString& pin);
    // 16 bytes from the system's secure random source.
    static QByteArray randomSaltBytes();
    // Whether TEXT is exactly LENGTH characters of 0-9 and a-f.
    static bool isLowerHex(const QString& text, int length);
    // Reads the keychain's JSON text; throws FormatError "Invalid local PIN
    // record" unless it is an object whose "salt" and "hash" are well formed.
    static PinRecord parse(const QString& text);

    // The salt and the hash have their exact lengths and digits.
    bool isWellFormed() const;
    QString toJsonText() const;
    // Whether PIN (trimmed by the caller) gives this record's hash; the
    // digests are compared in constant time.
    bool matches(const QString& pin) const;

    friend bool operator==(const PinRecord&, const PinRecord&) = default;
};

} // namespace orbvane
