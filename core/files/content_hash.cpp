/*
 * Feeds a ContentHasher from memory in one go, or from a file in pieces of up to 1 MiB, so memory
 * use does not grow with the file.
 */
#include "core/files/content_hash.h"

#include "core/files/content_hasher.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace orbvane {

QString sha256Hex(const QByteArray& data)
{
    ContentHasher hasher;
    hasher.update(data);
    // A failed digest comes out as an empty string here.
    return hasher.finishHex().value_or(QString());
}

std::optional<QString> sha256HexOfFile(const QString& path)
{
    const QByteArray native = path.toUtf8();
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    ContentHasher hasher;
    std::vector<char> buffer(1 << 20);
    bool failed = false;
    while (!failed) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before any byte came, so nothing is lost by trying again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file; a negative count is an error, and then no hash is given
        // rather than that of a partial file.
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        failed = !hasher.update(QByteArrayView(buffer.data(), n));
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    return hasher.finishHex();
}

} // namespace orbvane
