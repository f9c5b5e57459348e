#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroAsyncGenerator>
#include <QCoroTask>

#include <memory>
#include <optional>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace orbvane {

// The end-to-end cipher for file bodies travelling between the user's own
// devices: a key derived from the slot's password (HKDF-SHA256) and
// AES-256-CTR. A message is a fresh 16-byte nonce (the first counter block)
// followed by ciphertext exactly as long as the plaintext. There is no
// integrity tag: a wrong password decrypts to wrong bytes without error.
//
// The object is immutable and may serve any number of concurrent messages;
// each message keeps its own cipher state in a Transform.
class FsE2eCrypto {
public:
    static constexpr int kKeyLength = 32;
    static constexpr int kNonceLength = 16;

    // None for an empty password.
    static std::optional<FsE2eCrypto> derive(const QString& password);
    static QCoro::Task<std::optional<FsE2eCrypto>> fromSecret(QString password);
    // A cipher over an already derived 32-byte key.
    static FsE2eCrypto fromKey(const QByteArray& key);

    const QByteArray& key() const { return _key; }

    // 16 bytes from the system's secure random source.
    static QByteArray freshNonce();

    // One counter-mode keystream applied chunk by chunk. Encryption and
    // decryption are the same operation.
    class Transform {
    public:
        Transform(const QByteArray& key, const QByteArray& nonce, qint64 offset = 0);
        Transform(Transform&&) noexcept;
        Transform& operator=(Transform&&) noexcept;
        ~Transform();
        QByteArray update(const QByteArray& data);
        QByteArray update(const char* data, qsizetype size);
        // The same, the result written over `data`.
        void applyInPlace(char* data, qsizetype size);
        // Whatever the cipher still holds (always empty in counter mode).
        QByteArray finish();

    private:
        void run(char* out, const char* in, qsizetype size);

        std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> _ctx;
    };

    // Decrypts a message fed in arbitrary chunks: the first 16 bytes, across
    // however many chunks, are the nonce; nothing comes out before them.
    class StreamDecryptor {
    public:
        explicit StreamDecryptor(QByteArray key);
        QByteArray update(const QByteArray& chunk);
        // The same, the plaintext in the chunk's own place: a chunk nobody
        // else holds is decrypted without a new buffer.
        void updateInPlace(QByteArray& chunk);
        QByteArray finish();

    private:
        QByteArray _key;
        QByteArray _nonce;
        std::optional<Transform> _transform;
    };

    // A whole message: a fresh nonce followed by the ciphertext.
    QByteArray encrypt(const QByteArray& plain) const;
    QCoro::Task<QByteArray> encryptBytes(QByteArray plain) const;
    // A whole message back to its plaintext; fewer than 16 bytes give "".
    QByteArray decrypt(const QByteArray& message) const;

    // The keystream of the message that starts at `nonce`, applied to `data`
    // that sits `offset` bytes into the plaintext. Lets a reader start in
    // the middle of a message; the counter carries across all 128 bits.
    QByteArray transformAt(const QByteArray& nonce, qint64 offset, const QByteArray& data) const;

    Transform transform(const QByteArray& nonce, qint64 offset = 0) const;
    StreamDecryptor decryptor() const { return StreamDecryptor(_key); }

    // The fresh nonce as its own chunk, then each non-empty ciphertext chunk
    // as its input arrives.
    QCoro::AsyncGenerator<QByteArray> encryptStream(QCoro::AsyncGenerator<QByteArray> input) const;
    // The plaintext of a message arriving in chunks (see StreamDecryptor).
    QCoro::AsyncGenerator<QByteArray> decryptStream(QCoro::AsyncGenerator<QByteArray> input) const;

    friend bool operator==(const FsE2eCrypto&, const FsE2eCrypto&) = default;

private:
    explicit FsE2eCrypto(QByteArray key) : _key(std::move(key)) {}
    QByteArray _key;
};

} // namespace orbvane
