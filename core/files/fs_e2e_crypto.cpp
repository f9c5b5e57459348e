/*
 * Encrypts and decrypts with AES-256 in counter mode, under a key derived from a password by HKDF
 * with SHA-256. A message is a 16-byte nonce followed by as many bytes as the plain text has.
 * Whole messages, streams and pieces at an offset all pass through Transform, which keeps the
 * position in the key stream; its input must therefore arrive in order, and a jump needs a new
 * Transform. StreamDecryptor adds the collecting of the nonce from the front of a stream. Both
 * directions are the same operation, so the cipher is set up for encryption even when decrypting.
 */
#include "core/files/fs_e2e_crypto.h"

#include "core/files/crypto_error.h"
#include "core/models/json_conversion_error.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>

namespace orbvane {
namespace {

// Both sides of a transfer must derive the same key, so these never change.
constexpr char kSalt[] = "qubrel-kt-w9x3";
constexpr char kInfo[] = "orbvane-e2e-v1";

QByteArray hkdfSha256(const QByteArray& secret)
{
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    if (!kdf)
        throw CryptoError("HKDF is not available");
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    // The context holds its own reference to the algorithm, so this one can go at once.
    EVP_KDF_free(kdf);
    if (!ctx)
        throw CryptoError("HKDF context could not be created");
    char digest[] = "SHA256";
    QByteArray ikm = secret;
    // The length leaves out the literal's closing zero byte; counting it would give another key.
    QByteArray salt(kSalt, sizeof(kSalt) - 1);
    QByteArray info(kInfo, sizeof(kInfo) - 1);
    // The parameters only point at digest, ikm, salt and info, so these locals must live until
    // EVP_KDF_derive returns.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.data(), size_t(ikm.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), size_t(salt.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), size_t(info.size())),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(FsE2eCrypto::kKeyLength, '\0');
    const int ok = EVP_KDF_derive(ctx, reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()), params);
    // Freed before the result is checked, so the throw below leaks nothing.
    EVP_KDF_CTX_free(ctx);
    if (ok != 1)
        throw CryptoError("HKDF derivation failed");
    return out;
}

// nonce + blocks, the 16 bytes read as one big-endian 128-bit integer.
QByteArray addToCounter(QByteArray counter, quint64 blocks)
{
    auto* bytes = reinterpret_cast<unsigned char*>(counter.data());
    unsigned carry = 0;
    // Adds from the last byte towards the first. A counter ending in 00 ff plus 1 block gives
    // 0x100 in the last byte: 00 stays, 1 is carried, and the end becomes 01 00. Once the 8 bytes
    // of blocks are used up only the carry travels on, and an overflow of all 16 bytes wraps to
    // zero.
    for (int i = FsE2eCrypto::kNonceLength - 1; i >= 0; --i) {
        const unsigned sum = unsigned(bytes[i]) + unsigned(blocks & 0xff) + carry;
        bytes[i] = static_cast<unsigned char>(sum & 0xff);
        carry = sum >> 8;
        blocks >>= 8;
    }
    return counter;
}

} // namespace

std::optional<FsE2eCrypto> FsE2eCrypto::derive(const QString& password)
{
    if (password.isEmpty())
        return std::nullopt;
    return FsE2eCrypto(hkdfSha256(password.toUtf8()));
}

// Awaits nothing, so the derivation runs in one go on the thread that runs the coroutine. The
// password is taken by value and so lives in the coroutine's frame.
QCoro::Task<std::optional<FsE2eCrypto>> FsE2eCrypto::fromSecret(QString password)
{
    co_return derive(password);
}

FsE2eCrypto FsE2eCrypto::fromKey(const QByteArray& key)
{
    if (key.size() != kKeyLength)
        throw ArgumentError(QStringLiteral("an end-to-end key has 32 bytes"));
    return FsE2eCrypto(key);
}

// Every message needs a new nonce: the same key and nonce would repeat the key stream. A failing
// random source throws, so no message is made with the zero bytes the buffer starts with.
QByteArray FsE2eCrypto::freshNonce()
{
    QByteArray nonce(kNonceLength, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceLength) != 1)
        throw CryptoError("no secure random bytes available");
    return nonce;
}

// Starts the key stream at byte OFFSET of the plain text, not counting the nonce in front of a
// message. KEY must already have kKeyLength bytes, as derive and fromKey ensure; its length is not
// checked here. The nonce's length is, because addToCounter touches all 16 bytes.
FsE2eCrypto::Transform::Transform(const QByteArray& key, const QByteArray& nonce, qint64 offset)
    : _ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free)
{
    if (nonce.size() != kNonceLength)
        throw ArgumentError(QStringLiteral("an end-to-end nonce has 16 bytes"));
    if (offset < 0)
        throw ArgumentError(QStringLiteral("negative offset into a message"));
    if (!_ctx)
        throw CryptoError("cipher context could not be created");
    // The counter moves by whole blocks and the rest is skipped below: offset 40 gives block 2 and
    // 8 bytes to skip.
    const QByteArray counter = addToCounter(nonce, quint64(offset) / kNonceLength);
    if (EVP_EncryptInit_ex(_ctx.get(), EVP_aes_256_ctr(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(counter.constData())) != 1)
        throw CryptoError("cipher set-up failed");
    // Encrypting throwaway zeros uses up the part of the block before the offset, so the next byte
    // in meets its own key stream byte.
    if (const int skip = int(offset % kNonceLength); skip > 0)
        update(QByteArray(skip, '\0'));
}

FsE2eCrypto::Transform::Transform(Transform&&) noexcept = default;
FsE2eCrypto::Transform& FsE2eCrypto::Transform::operator=(Transform&&) noexcept = default;
FsE2eCrypto::Transform::~Transform() = default;

QByteArray FsE2eCrypto::Transform::update(const QByteArray& data)
{
    return update(data.constData(), data.size());
}

QByteArray FsE2eCrypto::Transform::update(const char* data, qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    run(out.data(), data, size);
    return out;
}

// Overwrites the caller's buffer. If a later slice throws, the earlier ones are already
// transformed.
void FsE2eCrypto::Transform::applyInPlace(char* data, qsizetype size)
{
    run(data, data, size);
}

// Counter mode takes the output over its own input, and gives out as many
// bytes as it takes.
void FsE2eCrypto::Transform::run(char* out, const char* in, qsizetype size)
{
    // EVP lengths are int; feed very large buffers in slices.
    constexpr qsizetype kSlice = 1 << 30;
    // A buffer of 2.5 GiB goes through as slices of 1, 1 and 0.5 GiB; the cipher context carries
    // the position from one to the next. An empty buffer makes no call at all.
    for (qsizetype done = 0; done < size;) {
        const int n = int(std::min(kSlice, size - done));
        int written = 0;
        if (EVP_EncryptUpdate(_ctx.get(), reinterpret_cast<unsigned char*>(out + done), &written,
                              reinterpret_cast<const unsigned char*>(in + done), n) != 1 ||
            written != n)
            throw CryptoError("cipher update failed");
        done += written;
    }
}

// Counter mode pads nothing, so the tail is empty; the buffer has room for the one block that EVP
// may write in general.
QByteArray FsE2eCrypto::Transform::finish()
{
    unsigned char tail[kNonceLength];
    int written = 0;
    if (EVP_EncryptFinal_ex(_ctx.get(), tail, &written) != 1)
        throw CryptoError("cipher finish failed");
    return QByteArray(reinterpret_cast<const char*>(tail), written);
}

FsE2eCrypto::StreamDecryptor::StreamDecryptor(QByteArray key) : _key(std::move(key)) {}

QByteArray FsE2eCrypto::StreamDecryptor::update(const QByteArray& chunk)
{
    if (_transform)
        return _transform->update(chunk);
    // Until the nonce is complete, work is done on a copy, because updateInPlace cuts the nonce
    // bytes off its argument.
    QByteArray out = chunk;
    updateInPlace(out);
    return out;
}

void FsE2eCrypto::StreamDecryptor::updateInPlace(QByteArray& chunk)
{
    if (!_transform) {
        // The nonce may be spread over several chunks. With chunks of 10 and 20 bytes, the first
        // is taken whole and comes back empty; the second gives 6 bytes, and its other 14 are
        // decrypted.
        const qsizetype need = std::min(kNonceLength - _nonce.size(), chunk.size());
        _nonce += chunk.first(need);
        chunk.remove(0, need);
        if (_nonce.size() < kNonceLength)
            return;
        _transform.emplace(_key, _nonce);
    }
    if (!chunk.isEmpty())
        _transform->applyInPlace(chunk.data(), chunk.size());
}

// A stream that ended before its nonce was complete has no transform, and gives an empty result,
// not an error.
QByteArray FsE2eCrypto::StreamDecryptor::finish()
{
    return _transform ? _transform->finish() : QByteArray();
}

// The result is kNonceLength bytes longer than PLAIN: 100 bytes become 116. Two calls with the
// same text differ, as each draws its own nonce.
QByteArray FsE2eCrypto::encrypt(const QByteArray& plain) const
{
    const QByteArray nonce = freshNonce();
    Transform t(_key, nonce);
    return nonce + t.update(plain) + t.finish();
}

QCoro::Task<QByteArray> FsE2eCrypto::encryptBytes(QByteArray plain) const
{
    co_return encrypt(plain);
}

QByteArray FsE2eCrypto::decrypt(const QByteArray& message) const
{
    // Too short to hold a nonce: the answer is empty, just as for a message that is a nonce and
    // nothing more.
    if (message.size() < kNonceLength)
        return {};
    Transform t(_key, message.left(kNonceLength));
    return t.update(message.constData() + kNonceLength, message.size() - kNonceLength) + t.finish();
}

// Keeps no position between calls, so pieces may be handled in any order. The byte at OFFSET here
// stands at 16 + OFFSET in a message made by encrypt.
QByteArray FsE2eCrypto::transformAt(const QByteArray& nonce, qint64 offset, const QByteArray& data) const
{
    Transform t(_key, nonce, offset);
    return t.update(data) + t.finish();
}

FsE2eCrypto::Transform FsE2eCrypto::transform(const QByteArray& nonce, qint64 offset) const
{
    return Transform(_key, nonce, offset);
}

namespace {

// A free function with its own copy of the key, so the generator does not depend on the
// FsE2eCrypto that started it. The nonce goes out first, even when the input turns out to be
// empty.
QCoro::AsyncGenerator<QByteArray> encryptChunks(QByteArray key, QCoro::AsyncGenerator<QByteArray> input)
{
    QByteArray nonce = FsE2eCrypto::freshNonce();
    FsE2eCrypto::Transform t(key, nonce);
    co_yield nonce;
    QCORO_FOREACH(const QByteArray& chunk, input)
    {
        if (QByteArray out = t.update(chunk); !out.isEmpty())
            co_yield out;
    }
    if (QByteArray tail = t.finish(); !tail.isEmpty())
        co_yield tail;
}

QCoro::AsyncGenerator<QByteArray> decryptChunks(QByteArray key, QCoro::AsyncGenerator<QByteArray> input)
{
    FsE2eCrypto::StreamDecryptor d(key);
    QCORO_FOREACH(const QByteArray& chunk, input)
    {
        // Chunks that only fed the nonce give nothing to pass on, so no empty block is yielded.
        if (QByteArray out = d.update(chunk); !out.isEmpty())
            co_yield out;
    }
    if (QByteArray tail = d.finish(); !tail.isEmpty())
        co_yield tail;
}

} // namespace

// Returns a generator that starts working when its reader asks for the first block; errors from
// the cipher or the random source surface there, not in this call.
QCoro::AsyncGenerator<QByteArray> FsE2eCrypto::encryptStream(QCoro::AsyncGenerator<QByteArray> input) const
{
    return encryptChunks(_key, std::move(input));
}

QCoro::AsyncGenerator<QByteArray> FsE2eCrypto::decryptStream(QCoro::AsyncGenerator<QByteArray> input) const
{
    return decryptChunks(_key, std::move(input));
}

} // namespace orbvane
