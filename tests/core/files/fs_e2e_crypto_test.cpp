/*
 * Checks the end-to-end encryption class against the openssl command line and a keystream built by
 * hand, so that a mistake shared by its own encrypting and decrypting sides can't cancel out.
 * Small helpers make the reference key, ciphertext and test data, and two coroutines feed the
 * streaming calls in chosen chunk sizes and gather what comes out. The tests rest on one message
 * layout: 16 bytes of nonce, then ciphertext as long as the plaintext. They need an openssl binary
 * that can be started by name.
 */
#include "core/files/fs_e2e_crypto.h"
#include "tests/support/run_task.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace orbvane;

namespace {

// Throws with openssl's own error text on a non-zero exit, so a failing reference doesn't pass for
// a mismatch in the class.
QByteArray runOpenssl(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForStarted())
        throw std::runtime_error("openssl did not start");
    p.write(input);
    // Closing stdin marks the end of input; without it the enc command would keep waiting for more
    // data.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (p.exitCode() != 0)
        throw std::runtime_error(p.readAllStandardError().toStdString());
    return p.readAllStandardOutput();
}

// The tool prints the key as hex pairs joined by colons, which must go, with the trailing newline,
// before decoding.
QByteArray opensslKdf(const QString& password)
{
    const QByteArray out = runOpenssl({"kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt", "key:" + password,
                                       "-kdfopt", "salt:qubrel-kt-w9x3", "-kdfopt", "info:orbvane-e2e-v1", "HKDF"});
    return QByteArray::fromHex(out.trimmed().replace(':', ""));
}

// Counter mode XORs data with a keystream, so this one command serves both ways: tests pass it
// ciphertext to get plaintext, and plaintext to get ciphertext.
QByteArray opensslCtr(const QByteArray& key, const QByteArray& nonce, const QByteArray& data)
{
    return runOpenssl({"enc", "-aes-256-ctr", "-K", key.toHex(), "-iv", nonce.toHex()}, data);
}

// The keystream built block by block from AES-256-ECB over counters that this
// test increments itself, so the counter arithmetic is checked independently
// of any counter-mode code.
QByteArray ecbKeystream(const QByteArray& key, QByteArray counter, int blocks)
{
    QByteArray stream;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (int b = 0; b < blocks; ++b) {
        unsigned char out[32];
        int n = 0;
        EVP_EncryptUpdate(ctx, out, &n, reinterpret_cast<const unsigned char*>(counter.constData()), 16);
        stream.append(reinterpret_cast<const char*>(out), n);
        // Big-endian increment: the last byte goes up first, and the carry moves left only while a
        // byte wraps to zero. A counter ending in 00 ff becomes 01 00; sixteen ff bytes wrap to
        // all zeros.
        for (int i = 15; i >= 0; --i) {
            counter[i] = char(quint8(counter[i]) + 1);
            if (counter[i] != 0)
                break;
        }
    }
    EVP_CIPHER_CTX_free(ctx);
    return stream;
}

// 131 is odd, so the bytes take 256 different values (7, 138, 13, ...) before repeating, and data
// shifted by one 16-byte block no longer compares equal.
QByteArray sample(qsizetype size)
{
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + 7) & 0xff);
    return data;
}

// Takes its arguments by value because the body runs later, while being iterated, when a caller's
// temporaries may be gone. A size of 0 yields an empty chunk; bytes left over come as one last
// chunk, so an empty list yields the data whole.
QCoro::AsyncGenerator<QByteArray> chunksOf(QByteArray data, QList<int> sizes)
{
    qsizetype at = 0;
    for (int size : sizes) {
        co_yield data.mid(at, size);
        at += size;
    }
    if (at < data.size())
        co_yield data.mid(at);
}

QCoro::Task<QList<QByteArray>> collect(QCoro::AsyncGenerator<QByteArray> gen)
{
    QList<QByteArray> out;
    QCORO_FOREACH(const QByteArray& chunk, gen)
    {
        out.append(chunk);
    }
    co_return out;
}

} // namespace

// Non-ASCII text and a long password are included because text encoding or length could make the
// two derivations differ.
TEST(FsE2eCrypto, KeyMatchesOpensslHkdf)
{
    for (const QString& password :
         {QStringLiteral("secret"), QStringLiteral("пароль с пробелом"), QString(200, QLatin1Char('x'))}) {
        SCOPED_TRACE(password.toStdString());
        const auto crypto = FsE2eCrypto::derive(password);
        ASSERT_TRUE(crypto);
        EXPECT_EQ(crypto->key().toHex(), opensslKdf(password).toHex());
        // Another device deriving from the same password gets the same key.
        EXPECT_EQ(*crypto, *test::runTask(FsE2eCrypto::fromSecret(password)));
    }
    EXPECT_FALSE(FsE2eCrypto::derive(QString()));
    EXPECT_FALSE(test::runTask(FsE2eCrypto::fromSecret(QString())));
}

TEST(FsE2eCrypto, WholeMessagesDecryptWithOpenssl)
{
    const auto crypto = *FsE2eCrypto::derive("secret");
    // Sizes lie on and around the 16-byte block. For 17 bytes the message has 33: the nonce, then
    // 17 bytes of ciphertext.
    for (qsizetype size : {0, 1, 15, 16, 17, 4096, 65537}) {
        SCOPED_TRACE(size);
        const QByteArray plain = sample(size);
        const QByteArray message = test::runTask(crypto.encryptBytes(plain));
        ASSERT_EQ(message.size(), size + 16);
        EXPECT_EQ(opensslCtr(crypto.key(), message.left(16), message.mid(16)), plain);
        EXPECT_EQ(crypto.decrypt(message), plain);
    }
}

TEST(FsE2eCrypto, FreshNonceAndShortInputs)
{
    const auto crypto = *FsE2eCrypto::derive("secret");
    const QByteArray a = crypto.encrypt("same bytes");
    const QByteArray b = crypto.encrypt("same bytes");
    EXPECT_NE(a, b);
    EXPECT_EQ(crypto.decrypt(a), "same bytes");
    EXPECT_EQ(crypto.decrypt(b), "same bytes");
    EXPECT_EQ(crypto.encrypt({}).size(), 16);
    EXPECT_EQ(crypto.decrypt(QByteArray(16, 'n')), QByteArray());
    EXPECT_EQ(crypto.decrypt(QByteArray(9, 'n')), QByteArray());
    // The length doesn't depend on the key: 26 message bytes less the nonce leave 10, which under
    // another key are simply different bytes.
    EXPECT_EQ(FsE2eCrypto::derive("other")->decrypt(a).size(), 10);
    EXPECT_NE(FsE2eCrypto::derive("other")->decrypt(a), "same bytes");
}

TEST(FsE2eCrypto, StreamsMatchWholeMessages)
{
    const auto crypto = *FsE2eCrypto::derive("secret");
    const QByteArray plain = sample(70000);
    // nonce first as its own chunk, ciphertext chunk per input chunk
    const auto encrypted = test::runTask(collect(crypto.encryptStream(chunksOf(plain, {1, 0, 16, 33, 4096}))));
    ASSERT_GE(encrypted.size(), 5);
    EXPECT_EQ(encrypted.first().size(), 16);
    for (const auto& chunk : encrypted)
        EXPECT_FALSE(chunk.isEmpty());
    // The joined chunks must form one ordinary message, so the keystream has to continue inside a
    // block: after the 1-byte chunk, the next one starts at keystream byte 1.
    const QByteArray message = encrypted.join();
    EXPECT_EQ(opensslCtr(crypto.key(), message.left(16), message.mid(16)), plain);

    struct Split {
        const char* name;
        QList<int> sizes;
    };
    // In {5, 20, 3} the second chunk carries the last 11 nonce bytes and 9 of ciphertext. A chunk
    // holding nonce bytes alone must produce no output, not an empty chunk.
    for (const Split& split : {Split{"whole", {}}, Split{"nonce 5+11", {5, 11}}, Split{"nonce 5+11+data", {5, 20, 3}},
                               Split{"byte by byte head", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}}) {
        SCOPED_TRACE(split.name);
        const auto out = test::runTask(collect(crypto.decryptStream(chunksOf(message, split.sizes))));
        EXPECT_EQ(out.join(), plain);
        for (const auto& chunk : out)
            EXPECT_FALSE(chunk.isEmpty());
    }
    // Fewer bytes than a nonce: nothing, no error.
    EXPECT_TRUE(test::runTask(collect(crypto.decryptStream(chunksOf("short", {})))).isEmpty());
}

// In place, each chunk becomes its own plaintext, the nonce taken off the
// front however the chunks cut it; a chunk someone else still holds is
// left as that holder sees it.
TEST(FsE2eCrypto, DecryptingInPlaceMatchesTheCopyingWay)
{
    const auto crypto = *FsE2eCrypto::derive("secret");
    const QByteArray plain = sample(3 * 65536 + 77);
    const QByteArray message = crypto.encrypt(plain);
    struct Split {
        const char* name;
        QList<int> sizes;
    };
    for (const Split& split : {Split{"whole", {int(message.size())}}, Split{"nonce alone", {16, 65536}},
                               Split{"nonce 5+11+data", {5, 20, 3, 65535}}, Split{"nonce inside", {40, 1, 0, 99999}},
                               Split{"odd pieces", {1, 7, 13, 4093, 65537}}}) {
        SCOPED_TRACE(split.name);
        FsE2eCrypto::StreamDecryptor inPlace = crypto.decryptor();
        FsE2eCrypto::StreamDecryptor copying = crypto.decryptor();
        QByteArray fromPlace;
        QByteArray fromCopies;
        qsizetype at = 0;
        for (qsizetype i = 0; at < message.size(); ++i) {
            // Past the listed sizes, chunks are 64 KiB. The index moves on even after a zero-sized
            // chunk, so the loop still reaches the end.
            const qsizetype size = i < split.sizes.size() ? split.sizes.at(i) : 65536;
            const QByteArray cipherChunk = message.mid(at, size);
            at += cipherChunk.size();
            // Both QByteArrays now share one buffer, so the in-place call has to detach before
            // writing, or the bytes given to the copying decryptor below would already be changed.
            QByteArray chunk = cipherChunk; // shared with cipherChunk
            inPlace.updateInPlace(chunk);
            EXPECT_EQ(cipherChunk, message.mid(at - cipherChunk.size(), size)) << "a shared chunk was written over";
            fromPlace += chunk;
            fromCopies += copying.update(cipherChunk);
        }
        EXPECT_TRUE(fromPlace == plain);
        EXPECT_TRUE(fromCopies == plain);
    }
}

TEST(FsE2eCrypto, RangesMatchOpensslKeystream)
{
    const auto crypto = *FsE2eCrypto::derive("secret");
    const QByteArray plain = sample(5000);
    const QByteArray nonce = FsE2eCrypto::freshNonce();
    const QByteArray whole = opensslCtr(crypto.key(), nonce, plain);
    struct Range {
        qint64 offset;
        qsizetype length;
    };
    // The ranges start and end on and off block edges: offset 17 means block 1 with one keystream
    // byte skipped, and {15, 2} takes one byte from each of two blocks.
    for (const Range r :
         {Range{0, 5000}, Range{1, 30}, Range{15, 2}, Range{16, 16}, Range{17, 100}, Range{4095, 905}}) {
        SCOPED_TRACE(r.offset);
        EXPECT_EQ(crypto.transformAt(nonce, r.offset, plain.mid(r.offset, r.length)), whole.mid(r.offset, r.length));
    }
    // A range sent as a message of its own decrypts on its own.
    const QByteArray slice = plain.mid(100, 300);
    const QByteArray rangeMessage = crypto.encrypt(slice);
    EXPECT_EQ(opensslCtr(crypto.key(), rangeMessage.left(16), rangeMessage.mid(16)), slice);
}

TEST(FsE2eCrypto, CounterCarriesThroughAll128Bits)
{
    const auto crypto = *FsE2eCrypto::derive("secret");
    struct Case {
        const char* name;
        QByteArray nonce;
    };
    // A nonce ending in fe reaches ff at block 1 and must carry at block 2: in the first case the
    // byte 08 becomes 09. All ones wraps to zero at block 1.
    for (const Case& c : {Case{"low 64 bits full", QByteArray::fromHex("0102030405060708fffffffffffffffe")},
                          Case{"low 32 bits full", QByteArray::fromHex("00000000000000aa00000000fffffffe")},
                          Case{"all ones", QByteArray(16, char(0xff))}}) {
        SCOPED_TRACE(c.name);
        const QByteArray plain = sample(16 * 5 + 3);
        const QByteArray keystream = ecbKeystream(crypto.key(), c.nonce, 6);
        QByteArray expected = plain;
        for (qsizetype i = 0; i < plain.size(); ++i)
            expected[i] = char(plain[i] ^ keystream[i]);
        EXPECT_EQ(crypto.transformAt(c.nonce, 0, plain).toHex(), expected.toHex());
        // Offset 37 is byte 5 of block 2, so adding the block number to the nonce must carry too,
        // not just stepping from block to block.
        EXPECT_EQ(crypto.transformAt(c.nonce, 37, plain.mid(37)).toHex(), expected.mid(37).toHex());
        EXPECT_EQ(opensslCtr(crypto.key(), c.nonce, plain).toHex(), expected.toHex());
    }
}
