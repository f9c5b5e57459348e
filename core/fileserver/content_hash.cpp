/*
 * Computes SHA-256 as lowercase hex, for bytes in memory or for a file read in pieces. Both ways
 * start a context, feed it and finish it exactly once; failure gives an empty string for memory
 * and no value for a file.
 */
#include "core/fileserver/content_hash.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace orbvane {
namespace {

using DigestCtx = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

// A null result covers both a failed allocation and a failed start; the deleter frees the context
// on every path.
DigestCtx newSha256()
{
    DigestCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return DigestCtx(nullptr, EVP_MD_CTX_free);
    return ctx;
}

std::optional<QString> finishHex(EVP_MD_CTX* ctx)
{
    // The buffer fits the largest digest; length then says how much was written, here 32 bytes or
    // 64 hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1)
        return std::nullopt;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace

QString sha256Hex(const QByteArray& data)
{
    auto ctx = newSha256();
    if (!ctx || EVP_DigestUpdate(ctx.get(), data.constData(), size_t(data.size())) != 1)
        return {};
    return finishHex(ctx.get()).value_or(QString());
}

std::optional<QString> sha256HexOfFile(const QString& path)
{
    const QByteArray native = path.toUtf8();
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    auto ctx = newSha256();
    std::optional<QString> result;
    if (ctx) {
        // Reading in 1 MiB pieces keeps memory use constant whatever the file's size.
        std::vector<char> buffer(1 << 20);
        bool failed = false;
        while (true) {
            const ssize_t n = ::read(fd, buffer.data(), buffer.size());
            // A signal interrupted the call before any data arrived, so it is simply repeated.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failed = true;
                break;
            }
            // End of file. An empty file gets here at once and still yields a digest, that of zero
            // bytes.
            if (n == 0)
                break;
            if (EVP_DigestUpdate(ctx.get(), buffer.data(), size_t(n)) != 1) {
                failed = true;
                break;
            }
        }
        // After a failure the context covers only part of the file, so no digest is taken from it.
        if (!failed)
            result = finishHex(ctx.get());
    }
    ::close(fd);
    return result;
}

} // namespace orbvane
